#include "log_window.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "link/communication_log.h"

namespace velmaro {

LogWindow::LogWindow(CommunicationLog &log, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Logi"));
    resize(480, 360);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setMaximumBlockCount(CommunicationLog::MaximumLines);
    for (const QString &line : log.lines())
        appendLine(line);

    auto *clear = new QPushButton(QStringLiteral("Czyść"), this);
    clear->setObjectName(QStringLiteral("Command1"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(clear);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);

    connect(clear, &QPushButton::clicked, &log, &CommunicationLog::clear);
    connect(&log, &CommunicationLog::appended, this, &LogWindow::appendLine);
    connect(&log, &CommunicationLog::cleared, m_text, &QPlainTextEdit::clear);
}

void LogWindow::bringForward()
{
    show();
    raise();
    activateWindow();
}

void LogWindow::appendLine(const QString &line)
{
    m_text->appendPlainText(line);
    m_text->moveCursor(QTextCursor::End);
}

} // namespace velmaro
