#include "log_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/text_files.h"
#include "link/communication_log.h"
#include "message_box.h"

namespace velmaro {

LogWindow::LogWindow(CommunicationLog &log, QWidget *parent) : QWidget(parent, Qt::Window), m_log(log)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Logi"));
    resize(640, 400);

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

    auto *save = new QPushButton(QStringLiteral("Zapisz"), this);
    save->setObjectName(QStringLiteral("Command2"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(clear);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);

    connect(clear, &QPushButton::clicked, &log, &CommunicationLog::clear);
    connect(&log, &CommunicationLog::appended, this, &LogWindow::appendLine);
    connect(&log, &CommunicationLog::lastLineChanged, this, &LogWindow::replaceLastLine);
    connect(&log, &CommunicationLog::cleared, m_text, &QPlainTextEdit::clear);
    connect(save, &QPushButton::clicked, this, &LogWindow::saveTrace);

    chooseSavePath = [this](const PathChosen &chosen) {
        auto *dialog = new QFileDialog(this, QStringLiteral("Zapisz log"), QString(), QStringLiteral("Plik tekstowy (*.txt)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("txt"));
        connect(dialog, &QFileDialog::fileSelected, this, chosen);
        dialog->open();
    };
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

void LogWindow::replaceLastLine(const QString &line)
{
    QTextCursor last(m_text->document()->lastBlock());
    last.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    last.insertText(line);
    m_text->moveCursor(QTextCursor::End);
}

void LogWindow::saveTrace()
{
    chooseSavePath([this](const QString &path) {
        if (!writeFileAtomically(path, m_log.text().toUtf8()))
            openMessageBox(this, QMessageBox::Warning, QStringLiteral("Velmaro"), QStringLiteral("Błąd zapisu pliku!"));
    });
}

} // namespace velmaro
