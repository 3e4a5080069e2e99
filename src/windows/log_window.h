#pragma once

#include <QWidget>
#include <functional>

class QPlainTextEdit;

namespace velmaro {

class CommunicationLog;

// Form3 "Logi": the communication trace, newest line in view. Not modal;
// opening it again brings the same window forward.
class LogWindow : public QWidget {
    Q_OBJECT
public:
    // The save dialog: calls back with the chosen path, or not at all when
    // the user cancels. Tests replace it.
    using PathChosen = std::function<void(const QString &path)>;
    using PathChooser = std::function<void(const PathChosen &chosen)>;

    explicit LogWindow(CommunicationLog &log, QWidget *parent = nullptr);

    void bringForward();

    PathChooser chooseSavePath;

private:
    void appendLine(const QString &line);
    void replaceLastLine(const QString &line);
    void saveTrace();

    CommunicationLog &m_log;
    QPlainTextEdit *m_text = nullptr;
};

} // namespace velmaro
