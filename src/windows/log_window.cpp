/*
 * Mirrors the communication log in a read-only text view. After one full fill it follows the log's
 * signals line by line: appending, rewriting the last line, trimming the oldest and clearing.
 * Passwords are masked unless the check box is on, and toggling it rebuilds the whole text. Saving
 * goes through the replaceable chooseSavePath callable and writes the whole log, masked as on
 * screen, to a private file.
 */
#include "log_window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/private_files.h"
#include "config/text_files.h"
#include "file_dialog.h"
#include "line/communication_log.h"
#include "message_box.h"
#include "tool_window.h"

namespace velmaro {

LogWindow::LogWindow(CommunicationLog &log, QWidget *parent) : QWidget(parent, Qt::Window), m_log(log)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Logi"));
    resize(640, 400);
    closeOnEscape(*this);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_showPasswords = new QCheckBox(QStringLiteral("Pokaż hasła"), this);
    m_showPasswords->setObjectName(QStringLiteral("Check1"));
    // Fills the view with the lines the log already holds before any log signal is connected.
    showAllLines();

    auto *clear = new QPushButton(QStringLiteral("Czyść"), this);
    clear->setObjectName(QStringLiteral("Command1"));

    auto *save = new QPushButton(QStringLiteral("Zapisz"), this);
    save->setObjectName(QStringLiteral("Command2"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_showPasswords);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(clear);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);

    // The button only clears the log; the view empties when the log reports cleared.
    connect(clear, &QPushButton::clicked, &log, &CommunicationLog::clear);
    connect(&log, &CommunicationLog::appended, this, &LogWindow::appendLine);
    connect(&log, &CommunicationLog::lastLineChanged, this, &LogWindow::replaceLastLine);
    connect(&log, &CommunicationLog::oldestDropped, this, &LogWindow::dropOldestLine);
    connect(&log, &CommunicationLog::cleared, m_text, &QPlainTextEdit::clear);
    connect(m_showPasswords, &QCheckBox::toggled, this, &LogWindow::showAllLines);
    connect(save, &QPushButton::clicked, this, &LogWindow::saveTrace);

    // The default asks with a save dialog that adds ".txt" when no suffix is typed, and passes the
    // chosen path on through fileSelected.
    chooseSavePath = [this](const PathChosen &chosen) {
        auto *dialog = createFileDialog(this, QStringLiteral("Zapisz log"), QString(), QStringLiteral("Plik tekstowy (*.txt)"), true);
        dialog->setDefaultSuffix(QStringLiteral("txt"));
        connect(dialog, &QFileDialog::fileSelected, this, chosen);
        dialog->open();
    };
}

void LogWindow::bringForward() { bringToolWindowForward(*this); }

Passwords LogWindow::passwords() const
{
    return m_showPasswords->isChecked() ? Passwords::Shown : Passwords::Masked;
}

QString LogWindow::newestLine() const
{
    // Formats the log's last entry with the current masking, for appending or rewriting the last
    // line.
    return traceLineText(m_log.entries().last(), passwords());
}

void LogWindow::showAllLines()
{
    m_text->setPlainText(m_log.lines(passwords()).join(u'\n'));
    showNewestLine();
}

void LogWindow::appendLine()
{
    m_text->appendPlainText(newestLine());
    showNewestLine();
}

void LogWindow::replaceLastLine()
{
    // Selects the whole last line so insertText replaces it rather than adding a new one.
    QTextCursor last(m_text->document()->lastBlock());
    last.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    last.insertText(newestLine());
    showNewestLine();
}

// Called before the new line is appended: the notice takes the first line,
// the oldest line below it goes.
void LogWindow::dropOldestLine()
{
    QTextDocument *document = m_text->document();
    QTextCursor notice(document->firstBlock());
    notice.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // From the second drop on, the first block already holds the notice: it gets the new count,
    // and the block after it, the oldest real line, is removed with its line break.
    if (m_log.droppedLines() == 1) {
        // The oldest line becomes the notice.
        notice.insertText(droppedLinesNotice(1));
        return;
    }
    notice.insertText(droppedLinesNotice(m_log.droppedLines()));
    QTextCursor oldest(notice.block().next());
    oldest.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    oldest.removeSelectedText();
}

// The newest line in view from its start, where its time is.
void LogWindow::showNewestLine()
{
    m_text->moveCursor(QTextCursor::End);
    m_text->moveCursor(QTextCursor::StartOfBlock);
    // With wrapping off a long line could leave the view scrolled right; 0 brings back the line's
    // start.
    m_text->horizontalScrollBar()->setValue(0);
}

void LogWindow::saveTrace()
{
    chooseSavePath([this](const QString &path) {
        // Masking is read when the path arrives, so the file follows the check box at that moment;
        // a failed write is reported with its cause.
        if (const FileWrite written = writePrivateFile(path, m_log.text(passwords()).toUtf8()); !written)
            openFileWarning(this, QStringLiteral("Błąd zapisu pliku!"), writeFailure(path, written.failure));
    });
}

} // namespace velmaro
