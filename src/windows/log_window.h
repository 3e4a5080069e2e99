#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
class QPlainTextEdit;

namespace velmaro {

class CommunicationLog;
enum class Passwords;

// Form3 "Logi": the communication trace, newest line in view, times at the
// left in view. Passwords are masked, on screen and in the saved file,
// unless "Pokaż hasła" is ticked. Not modal; opening it again brings the
// same window forward.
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
    void showAllLines();
    void appendLine();
    void replaceLastLine();
    void dropOldestLine();
    void showNewestLine();
    void saveTrace();
    Passwords passwords() const;
    QString newestLine() const;

    CommunicationLog &m_log;
    QPlainTextEdit *m_text = nullptr;
    QCheckBox *m_showPasswords = nullptr;
};

} // namespace velmaro
