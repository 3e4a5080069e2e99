#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "config/file_locations.h"
#include "manual_transfer.h"

class QFrame;
class QLabel;
class QPushButton;

namespace velmaro {

// frmSplash: the product, its maker and the user manual. Opens the manual
// (a downloaded one before the shipped one) and, on request, fetches a
// fresh copy first.
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr auto ManualFileName = FileLocations::ManualFileName;
    static constexpr auto TemporaryFileName = "instrukcja_mini.tmp";

    // Shows a document with the desktop's default application; false when
    // that failed.
    using DocumentOpener = std::function<bool(const QString &path)>;

    AboutWindow(const QString &manualBaseAddress, const FileLocations &files, QWidget *parent = nullptr);
    ~AboutWindow() override;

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
    QString m_manualBaseAddress;
    FileLocations m_files;
    DocumentOpener m_openDocument;
    QFrame *m_frame = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_downloadButton = nullptr;
    std::unique_ptr<ManualTransfer> m_download;
};

} // namespace velmaro
