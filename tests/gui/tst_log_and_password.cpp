/*
 * Drives the password dialog and the communication-log window through their widgets, as a user
 * would. The password tests open a PasswordDialog with PasswordDialog::ask and hand it an Answers
 * callback. They check that every way of ending the dialog delivers one answer: the typed text on
 * confirmation and std::nullopt on cancel. While a refusal warning is shown, no answer arrives at
 * all. The log tests append to a CommunicationLog and check that a LogWindow built on it follows
 * each change: clearing, folded polls, the line bound and saving through a path chooser that the
 * test replaces.
 */
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>

#include "line/communication_log.h"
#include "windows/log_window.h"
#include "windows/password_dialog.h"

using namespace velmaro;

namespace {

// Collects the answers the dialog gives; there must be exactly one.
struct Answers {
    // Holds one entry per call of the callback, in call order. Tests compare the whole list, so
    // both a second answer and a missing answer fail the comparison.
    QList<std::optional<QString>> received;
    PasswordDialog::Answer callback()
    {
        // The lambda captures this, so the Answers object must outlive every call the dialog makes
        // to the callback.
        return [this](std::optional<QString> answer) { received.append(answer); };
    }
};

// Returns the first QMessageBox child of parent, or nullptr when there is none. The refusal
// warning is expected to be created as a child of the dialog, which is how it is found here.
QMessageBox *openMessageBox(QWidget *parent)
{
    const QList<QMessageBox *> boxes = parent->findChildren<QMessageBox *>();
    return boxes.isEmpty() ? nullptr : boxes.first();
}

} // namespace

class LogAndPasswordTest : public QObject {
    Q_OBJECT

private slots:
    void passwordIsGivenOnce_data();
    void passwordIsGivenOnce();
    void refusedPasswordKeepsTheDialog_data();
    void refusedPasswordKeepsTheDialog();
    void cancellingGivesNoPassword_data();
    void cancellingGivesNoPassword();

    void logShowsEveryLineNewestInView();
    void clearingEmptiesLogAndWindow();
    void pollsFoldIntoOneLineEach();
    void saveWritesTheTraceOrSaysItCannot();
};

void LogAndPasswordTest::passwordIsGivenOnce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("digits") << "1234";
    // A single space is passed on as it is and is not treated as an empty password.
    QTest::newRow("one blank") << " ";
}

void LogAndPasswordTest::passwordIsGivenOnce()
{
    QFETCH(QString, typed);
    QWidget owner;
    owner.show();
    Answers answers;
    // The QPointer becomes null once the dialog is deleted, which lets the test wait for the
    // dialog to remove itself after answering.
    QPointer<PasswordDialog> dialog = PasswordDialog::ask(&owner, answers.callback());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->objectName(), QStringLiteral("Form4"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Hasło dostępu"));
    QVERIFY(dialog->isModal());
    auto *entry = dialog->findChild<QLineEdit *>(QStringLiteral("Text1"));
    QCOMPARE(entry->echoMode(), QLineEdit::Password);
    // Asked in the window too, not only in its title.
    const auto *prompt = dialog->findChild<QLabel *>(QStringLiteral("prompt"));
    QVERIFY(prompt && prompt->isVisible());
    QCOMPARE(prompt->text(), QStringLiteral("&Hasło dostępu do modułu:"));
    // The ampersand marks the label's mnemonic letter. With the entry as its buddy, that mnemonic
    // moves the focus into the entry.
    QCOMPARE(prompt->buddy(), entry);

    QTest::keyClicks(entry, typed);
    QTest::keyClick(entry, Qt::Key_Return);

    // Expects exactly one answer, equal to what was typed; the single-blank row is included.
    QCOMPARE(answers.received, QList<std::optional<QString>>{typed});
    // QTRY_ keeps polling, so the deletion may happen after the key event has returned rather than
    // at once.
    QTRY_VERIFY(dialog.isNull());
}

void LogAndPasswordTest::refusedPasswordKeepsTheDialog_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("warning");
    // Empty text is refused with a warning that a password must be given.
    QTest::newRow("empty") << "" << "Należy podać hasło!";
    // Pasted: the CR would end the command and make CLEAR one of its own.
    QTest::newRow("CR and a command")
        << "1234\rCLEAR"
        << "Hasło dostępu zawiera znak sterujący (kod 13) - dozwolone są tylko znaki widoczne i odstęp; nic nie "
           "wysłano do modułu.";
    // DEL, code 127, is also refused as a control character even though it is above the codes
    // below 32. The warning names the code.
    QTest::newRow("DEL") << "12\x7f"
                         << "Hasło dostępu zawiera znak sterujący (kod 127) - dozwolone są tylko znaki widoczne i "
                            "odstęp; nic nie wysłano do modułu.";
}

void LogAndPasswordTest::refusedPasswordKeepsTheDialog()
{
    QFETCH(QString, entered);
    QWidget owner;
    owner.show();
    Answers answers;
    PasswordDialog *dialog = PasswordDialog::ask(&owner, answers.callback());
    auto *entry = dialog->findChild<QLineEdit *>(QStringLiteral("Text1"));
    // setText puts the control characters into the entry as a paste would. Typing them would
    // instead send key events, such as Return, that act on the dialog.
    entry->setText(entered);

    dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click();

    // The warning must already be open when click() returns. That means it is shown without
    // blocking the test, as a child of the dialog.
    QMessageBox *warning = openMessageBox(dialog);
    QVERIFY(warning);
    QTEST(warning->text(), "warning");
    QCOMPARE(warning->windowTitle(), QStringLiteral("Velmaro"));
    QCOMPARE(warning->icon(), QMessageBox::Warning);
    // A refused password leaves the dialog open and gives no answer, so the user can correct the
    // text.
    QVERIFY(dialog->isVisible());
    QVERIFY(answers.received.isEmpty());

    // Once the warning is closed, the same dialog still accepts a valid password, and the callback
    // is then called once.
    warning->close();
    entry->clear();
    QTest::keyClicks(entry, QStringLiteral("abc"));
    dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    QCOMPARE(answers.received, QList<std::optional<QString>>{QStringLiteral("abc")});
}

void LogAndPasswordTest::cancellingGivesNoPassword_data()
{
    // way selects how the dialog is dismissed: 0 is the cancel button Command2, 1 is Escape in the
    // entry, and 2 is close(), as the window's close box would do.
    QTest::addColumn<int>("way");
    QTest::newRow("Anuluj") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

void LogAndPasswordTest::cancellingGivesNoPassword()
{
    QFETCH(int, way);
    QWidget owner;
    owner.show();
    Answers answers;
    PasswordDialog *dialog = PasswordDialog::ask(&owner, answers.callback());
    auto *entry = dialog->findChild<QLineEdit *>(QStringLiteral("Text1"));
    QTest::keyClicks(entry, QStringLiteral("typed but cancelled"));

    if (way == 0)
        dialog->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
    else if (way == 1)
        QTest::keyClick(entry, Qt::Key_Escape);
    else
        dialog->close();

    // Each of the three ways yields a single std::nullopt, even though text was typed, so a
    // cancelled dialog does not pass on what was in the entry.
    QCOMPARE(answers.received, QList<std::optional<QString>>{std::nullopt});
}

void LogAndPasswordTest::logShowsEveryLineNewestInView()
{
    CommunicationLog log;
    log.append(QStringLiteral("OK"));
    LogWindow window(log);
    window.show();
    QCOMPARE(window.objectName(), QStringLiteral("Form3"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Logi"));
    auto *text = window.findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
    // The window shows each line exactly as the log formats it. A received line ends with an arrow
    // marker and <CR>, as the expected suffix shows.
    QCOMPARE(text->toPlainText(), log.lines().first());
    QVERIFY(text->toPlainText().endsWith(QStringLiteral("← OK<CR>")));

    // The %1 field has width 2 and a '0' fill: 1 becomes E01, and 200 becomes E200 because the
    // width is only a minimum.
    for (int i = 1; i <= 200; ++i)
        log.append(QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')));

    // 201 blocks: the first OK plus the 200 appended lines, one block per log line.
    QCOMPARE(text->document()->blockCount(), 201);
    QCOMPARE(text->document()->lastBlock().text(), log.lines().last());
    QVERIFY(log.lines().last().endsWith(QStringLiteral("← E200<CR>")));
    // After the appends the vertical bar sits at its maximum, so the newest line is in view. The
    // next check makes sure there was something to scroll.
    QCOMPARE(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());
    QVERIFY(text->verticalScrollBar()->maximum() > 0);

    // A long line does not scroll the times out of view.
    log.append(QString(400, u'x'));
    // The horizontal bar can scroll, yet it stays at 0, so the start of each line stays visible.
    QVERIFY(text->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(text->horizontalScrollBar()->value(), 0);
    // Past the bound the window, like the trace, says how many lines went.
    for (int i = 0; i < CommunicationLog::MaximumLines; ++i)
        log.append(QStringLiteral("F%1").arg(i));
    // Before the loop the log held 202 lines: OK, E01 to E200 and the long line. Exactly 202 are
    // reported as dropped, so the bound keeps the last MaximumLines lines, and the note about the
    // dropped lines comes first.
    QCOMPARE(text->toPlainText(), log.lines().join(u'\n'));
    QVERIFY(text->toPlainText().startsWith(QStringLiteral("(pominięto najstarsze linie: 202)\n")));

    // Opened on a trace with long lines, the window starts at the left.
    log.append(QString(400, u'y'));
    // A second window built on the same log starts from the log's current lines.
    // qWaitForWindowExposed lets the layout run before the scroll bars are read.
    LogWindow reopened(log);
    reopened.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reopened));
    auto *reopenedText = reopened.findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
    QVERIFY(reopenedText->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(reopenedText->horizontalScrollBar()->value(), 0);
    QCOMPARE(reopenedText->verticalScrollBar()->value(), reopenedText->verticalScrollBar()->maximum());
}

void LogAndPasswordTest::clearingEmptiesLogAndWindow()
{
    CommunicationLog log;
    LogWindow window(log);
    log.append(QStringLiteral("GET"));
    auto *text = window.findChild<QPlainTextEdit *>(QStringLiteral("Text1"));

    // Command1 clears the log itself and not only the view. The window follows, and a later append
    // shows as the only line.
    window.findChild<QPushButton *>(QStringLiteral("Command1"))->click();

    QVERIFY(log.lines().isEmpty());
    QCOMPARE(text->toPlainText(), QString());
    log.append(QStringLiteral("OK"));
    QCOMPARE(text->toPlainText(), log.lines().first());
}

void LogAndPasswordTest::pollsFoldIntoOneLineEach()
{
    CommunicationLog log;
    LogWindow window(log);
    auto *text = window.findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
    log.append(QStringLiteral("OK"));
    // Each poll is marked as an operation with setOperation(..., true), sends g\r, receives 15,00,
    // and then the operation is cleared with an empty name.
    for (int poll = 0; poll < 2; ++poll) {
        log.setOperation(QStringLiteral("Sygnał GSM"), true);
        log.appendSent(QStringLiteral("g\r"));
        log.append(QStringLiteral("15,00"));
        log.setOperation(QString());
    }
    QCOMPARE(text->toPlainText(), log.lines().join(u'\n'));
    // Three blocks: the first OK plus one folded line per poll, instead of separate sent and
    // received lines.
    QCOMPARE(text->document()->blockCount(), 3);
}

void LogAndPasswordTest::saveWritesTheTraceOrSaysItCannot()
{
    CommunicationLog log;
    log.appendSent(QStringLiteral("GET\r"));
    log.append(QStringLiteral("A01\t+48"));
    LogWindow window(log);
    window.show();
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("log.txt"));
    // chooseSavePath is replaced so that no file dialog opens. The lambda calls back at once with
    // path, which is read at click time, so the second click uses the changed path.
    window.chooseSavePath = [&path](const LogWindow::PathChosen &chosen) { chosen(path); };
    auto *save = window.findChild<QPushButton *>(QStringLiteral("Command2"));
    QCOMPARE(save->text(), QStringLiteral("Zapisz"));

    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The file holds exactly log.text() encoded as UTF-8, including the tab.
    QCOMPARE(written.readAll(), log.text().toUtf8());
    // A trace may hold passwords: the owner's alone.
    QCOMPARE(written.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QVERIFY(!window.findChild<QMessageBox *>());

    // A path inside a folder that does not exist makes the write fail, and the window reports the
    // failure in a message box.
    path = folder.filePath(QStringLiteral("brak/log.txt"));
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    auto *box = window.findChild<QMessageBox *>();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Błąd zapisu pliku!"));
}

QTEST_MAIN(LogAndPasswordTest)
#include "tst_log_and_password.moc"
