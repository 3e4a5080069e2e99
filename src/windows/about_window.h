#pragma once

#include <QDialog>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace velmaro {

class ManualDownload;

// frmSplash: the product, its maker and the user manual. Opens the manual of
// the current folder and, on request, fetches a fresh copy first.
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr auto ManualFileName = "instrukcja_mini.pdf";
    static constexpr auto TemporaryFileName = "instrukcja_mini.tmp";

    // Shows a document with the desktop's default application; false when
    // that failed.
    using DocumentOpener = std::function<bool(const QString &path)>;

    explicit AboutWindow(const QString &manualBaseAddress, QWidget *parent = nullptr);

    void setDocumentOpener(DocumentOpener opener) { m_openDocument = std::move(opener); }

public slots:
    void openManual();
    void downloadManual();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildLayout();
    void finishDownload(bool replaced);
    QString manualPath() const;

    QString m_manualBaseAddress;
    DocumentOpener m_openDocument;
    QFrame *m_frame = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_downloadButton = nullptr;
    ManualDownload *m_download = nullptr;
};

} // namespace velmaro
