/*
 * End-to-end tests of quitting the main window while its session reads or programs a module
 * against the emulator. Each test starts an operation with the password and waits until the status
 * label shows it running. It then quits by Ctrl+Q, the close box or the Command1 button through
 * quit(). The question is found by its exact text with shownWithText() and answered with
 * clickButton(). A QSignalSpy on the session's finished signal gives the outcome. The commands the
 * emulator received are then compared with the expected programming sequence, or for a read with
 * that sequence's first command plus GET.
 */
#include "window_faults.h"

using namespace velmaro;
using namespace velmaro::faults;

namespace {

// Shared by both tests: the programming rows of the data table and the unanswered-question test
// look for this exact text.
const QString ProgrammingQuestion =
    QStringLiteral("Trwa programowanie modułu. Przerwanie zostawi moduł bez części ustawień. Przerwać?");
// Timeout for the slow waits in each test: the status showing the operation under way, and the
// finished signal.
constexpr int RunMs = 20000;

// The three ways a user can end the program, used as a data column.
enum class Quit { CtrlQ, CloseBox, EndButton };

// Ends the program as the user would.
void quit(WindowFixture &f, Quit how)
{
    switch (how) {
    case Quit::CtrlQ:
        // A window manager activates the window again once the password dialog has gone.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.press(Qt::Key_Q);
        break;
    case Quit::CloseBox:
        f.window->close();
        break;
    case Quit::EndButton:
        QTest::mouseClick(f.control<QPushButton>(QStringLiteral("Command1")), Qt::LeftButton);
        break;
    }
}

// Returns the first open message box whose text matches exactly, or nullptr when none does; a null
// result is how the tests see that the question has closed.
QMessageBox *shownWithText(WindowFixture &f, const QString &text)
{
    for (QMessageBox *box : f.messageBoxes()) {
        if (box->text() == text)
            return box;
    }
    return nullptr;
}

// Compares each button's text with its '&' mnemonic markers removed, so "Tak" matches "&Tak";
// every matching button is clicked, and none if nothing matches.
void clickButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text().remove(u'&') == text)
            QTest::mouseClick(button, Qt::LeftButton);
    }
}

} // namespace

// Registers Quit with the meta-type system, which addColumn<Quit> and QFETCH need.
Q_DECLARE_METATYPE(Quit)

// Quitting the window while it reads or programs the module.
class WindowQuitTest : public QObject {
    Q_OBJECT

private slots:
    void quittingDuringAnOperationAsks_data();
    void quittingDuringAnOperationAsks();
    void questionClosesWhenTheOperationEnds();
};

void WindowQuitTest::quittingDuringAnOperationAsks_data()
{
    QTest::addColumn<Qt::Key>("operation");  // Ctrl+W programs, Ctrl+R reads
    QTest::addColumn<QString>("runningStatus");
    QTest::addColumn<QString>("question");
    QTest::addColumn<Quit>("how");
    // True answers "Tak" to the question, false answers "Nie".
    QTest::addColumn<bool>("interrupt");

    // Once the module's memory has been cleared.
    const QString programming = QStringLiteral("Programowanie czasów testowych...");
    QTest::newRow("Ctrl+Q, Nie: the programming goes on")
        << Qt::Key_W << programming << ProgrammingQuestion << Quit::CtrlQ << false;
    QTest::newRow("Ctrl+Q, Tak: interrupted, then the window closes")
        << Qt::Key_W << programming << ProgrammingQuestion << Quit::CtrlQ << true;
    QTest::newRow("close box, Tak") << Qt::Key_W << programming << ProgrammingQuestion << Quit::CloseBox << true;
    QTest::newRow("Zakończ, Nie") << Qt::Key_W << programming << ProgrammingQuestion << Quit::EndButton << false;
    QTest::newRow("a read asks about the read")
        << Qt::Key_R << QStringLiteral("Odczyt ustawień...")
        << QStringLiteral("Trwa odczyt ustawień z modułu. Przerwanie nie zmieni ustawień modułu, ale odczyt trzeba "
                          "będzie powtórzyć. Przerwać?")
        << Quit::CtrlQ << false;
}

void WindowQuitTest::quittingDuringAnOperationAsks()
{
    QFETCH(Qt::Key, operation);
    QFETCH(QString, runningStatus);
    QFETCH(QString, question);
    QFETCH(Quit, how);
    QFETCH(bool, interrupt);

    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 0, QString()});
    Emulator emulator(Port);
    QVERIFY(emulator.start());
    // Attached before the operation starts, so the finished emission cannot be missed.
    QSignalSpy finished(&f.window->session(), &ModuleSession::finished);
    f.startWithPassword(operation);
    auto *status = f.control<QLabel>(QStringLiteral("Label25"));
    // Waiting for this text makes the quit land while the session is busy, which is checked once
    // the question shows.
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), runningStatus, RunMs);

    quit(f, how);
    QMessageBox *asked = shownWithText(f, question);
    QVERIFY(asked);
    // "Nie" is the default button, so pressing Enter alone keeps the operation going.
    QCOMPARE(asked->defaultButton()->text(), QStringLiteral("&Nie"));
    QVERIFY(f.window->isVisible());
    QVERIFY(f.window->session().isBusy());
    clickButton(asked, interrupt ? QStringLiteral("Tak") : QStringLiteral("Nie"));

    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), RunMs);
    // Expected commands of a complete programming; a read expects just two, the sequence's first
    // command and then GET.
    const Commands programming = programmingSequence(f.values(), {3, 10}, AccessPassword);
    Commands sound = programming;
    if (operation == Qt::Key_R)
        sound = {programming.first(), QByteArray("GET")};
    // Answered "Nie": the operation ends normally, the window stays open, and the emulator got the
    // whole expected sequence.
    if (!interrupt) {
        QCOMPARE(finished.first().first().value<OperationReport>().outcome, Outcome::Confirmed);
        QVERIFY(f.window->isVisible());
        emulator.stop();
        QCOMPARE(emulator.receivedCommands(), sound);
        return;
    }
    QCOMPARE(finished.first().first().value<OperationReport>().outcome, Outcome::Interrupted);
    // Retried until only the interruption report is left open, the question having closed.
    QTRY_COMPARE(f.messageBoxes().size(), 1);
    QMessageBox *message = f.messageBoxes().first();
    QCOMPARE(message->text(), QStringLiteral("Operację przerwano.\nPamięć modułu została wyczyszczona, a programowanie "
                                             "nie zostało dokończone: moduł nie ma teraz swoich ustawień i trzeba go "
                                             "zaprogramować ponownie."));
    // The window stays until the message has been read.
    QVERIFY(f.window->isVisible());
    clickButton(message, QStringLiteral("OK"));
    // The window closes only after OK, whichever of the three ways the quit was asked.
    QTRY_VERIFY(!f.window->isVisible());

    // Whole commands only, none after the interruption's.
    emulator.stop();
    const Commands received = emulator.receivedCommands();
    // Fewer commands than expected shows the interruption cut the sequence short; the prefix
    // comparison then shows every command received was a whole, expected one, in order.
    QVERIFY(received.size() < sound.size());
    QCOMPARE(received, sound.mid(0, received.size()));
}

// Left unanswered, the question goes with the operation it was about; the
// window stays, with the operation's own message.
void WindowQuitTest::questionClosesWhenTheOperationEnds()
{
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 0, QString()});
    Emulator emulator(Port);
    QVERIFY(emulator.start());
    QSignalSpy finished(&f.window->session(), &ModuleSession::finished);
    f.startWithPassword(Qt::Key_W);
    QTRY_COMPARE_WITH_TIMEOUT(f.control<QLabel>(QStringLiteral("Label25"))->text(),
                              QStringLiteral("Programowanie czasów testowych..."), RunMs);

    quit(f, Quit::CtrlQ);
    // The question is left unanswered from here on.
    QVERIFY(shownWithText(f, ProgrammingQuestion));

    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), RunMs);
    QCOMPARE(finished.first().first().value<OperationReport>().outcome, Outcome::Confirmed);
    // The question closes by itself once the operation ends, with no click.
    QTRY_VERIFY(!shownWithText(f, ProgrammingQuestion));
    QTRY_COMPARE(f.messageBoxes().size(), 1);
    // A Confirmed outcome with only this message open shows the quit request was dropped and the
    // window stays.
    QCOMPARE(f.messageBoxes().first()->text(), QStringLiteral("Moduł potwierdził przyjęcie ustawień"));
    QVERIFY(f.window->isVisible());
}

FAULTS_TEST_MAIN(WindowQuitTest)
#include "tst_window_quit.moc"
