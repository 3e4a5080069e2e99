#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace velmaro {

class CommunicationLog;

// Form3 "Logi": every line received from the module, newest in view. Not
// modal; opening it again brings the same window forward.
class LogWindow : public QWidget {
    Q_OBJECT
public:
    explicit LogWindow(CommunicationLog &log, QWidget *parent = nullptr);

    void bringForward();

private:
    void appendLine(const QString &line);

    QPlainTextEdit *m_text = nullptr;
};

} // namespace velmaro
