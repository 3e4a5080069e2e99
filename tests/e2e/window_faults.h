#pragma once

// The main window against a faulty module over a real pseudo-terminal: what
// the fault suites share.

#include "../link/sample_configuration.h"

#include "app/main_window.h"
#include "config/settings_file.h"
#include "operations/module_session.h"
#include "line/port_probe.h"
#include "ports/port_watcher.h"
#include "support/core_texts.h"
#include "support/emulator.h"
#include "support/main_window_fixture.h"
#include "support/open_descriptors.h"
#include "support/ports_folder.h"
#include "windows/findings_dialog.h"
#include "windows/new_password_dialog.h"
#include "windows/password_dialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace velmaro::faults {

using Outcome = ModuleSession::Outcome;
using Commands = QList<QByteArray>;

constexpr int Port = 14;
const QString AccessPassword = QStringLiteral("1234");
// What the module's GET answer carries as its SIM PIN: only a completed
// read can bring it onto the screen.
const QString ModulePin = QStringLiteral("7777");
// An upper bound only, against a hang: how long a loaded machine (two cores,
// sanitizers, suites in parallel) may take. How soon each row ends is a
// figure of bench/suite_times.sh, against the row's goal.
constexpr int HangMs = 120000;

// A module that answers at once and as fast as the pseudo-terminal takes
// the bytes: answers of thousands of lines, or 100 000 characters, would
// take minutes at the emulator's 2400 baud. It runs on a thread of its own,
// so the window reads while it writes.
class BurstModule {
public:
    // The whole answer to a command, line ends included.
    using Answer = std::function<QByteArray(const QByteArray &command)>;

    BurstModule(const QString &linkPath, Answer answer) : m_linkPath(linkPath), m_answer(std::move(answer))
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::pipe2(m_stop, O_CLOEXEC) != 0)
            return;
        m_devicePath = QString::fromLocal8Bit(::ptsname(m_master));
        // Held open so that the master never sees a hang-up between two
        // openings by the tool; no processing of any byte.
        m_slave = ::open(m_devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios line{};
        if (m_slave < 0 || ::tcgetattr(m_slave, &line) != 0)
            return;
        ::cfmakeraw(&line);
        ::tcsetattr(m_slave, TCSANOW, &line);
        if (!QFile::link(m_devicePath, m_linkPath))
            return;
        m_thread = std::thread([this] { run(); });
    }

    ~BurstModule()
    {
        if (m_thread.joinable()) {
            const char stop = 's';
            (void)::write(m_stop[1], &stop, 1);
            m_thread.join();
        }
        QFile::remove(m_linkPath);
        for (int fd : {m_slave, m_master, m_stop[0], m_stop[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    bool isRunning() const { return m_thread.joinable(); }
    QString devicePath() const { return m_devicePath; }

    Commands commands() const
    {
        QMutexLocker lock(&m_mutex);
        return m_commands;
    }

private:
    // Waits until the master has the event or a stop is asked for.
    bool waitFor(short event)
    {
        pollfd watched[2] = {{m_master, event, 0}, {m_stop[0], POLLIN, 0}};
        while (::poll(watched, 2, -1) < 0) {
        }
        return !(watched[1].revents & POLLIN) && (watched[0].revents & event);
    }

    void run()
    {
        QByteArray command;
        while (waitFor(POLLIN)) {
            char bytes[512];
            const ssize_t count = ::read(m_master, bytes, sizeof bytes);
            for (ssize_t i = 0; i < count; ++i) {
                if (bytes[i] != '\r') {
                    command += bytes[i];
                    continue;
                }
                {
                    QMutexLocker lock(&m_mutex);
                    m_commands << command;
                }
                if (!send(m_answer(command)))
                    return;
                command.clear();
            }
        }
    }

    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t written = ::write(m_master, bytes.constData() + sent, size_t(bytes.size() - sent));
            if (written > 0)
                sent += written;
            else if (!waitFor(POLLOUT))
                return false;
        }
        return true;
    }

    QString m_linkPath;
    Answer m_answer;
    QString m_devicePath;
    int m_master = -1;
    int m_slave = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    mutable QMutex m_mutex;
    Commands m_commands;
};

// Another program that holds the port open: this test program started
// again with VELMARO_HOLD_PORT naming the device (see FAULTS_TEST_MAIN). It
// lets go when its input ends.
class OtherProgram {
public:
    explicit OtherProgram(const QString &device)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMARO_HOLD_PORT"), device);
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{});
        m_holds = m_process.waitForReadyRead(10000) && m_process.readLine().trimmed() == "held";
    }

    ~OtherProgram()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

    bool holdsPort() const { return m_holds; }

    // The other program's side: opens the device as a serial port and keeps
    // it until standard input ends.
    static int run(int argc, char **argv, const char *device)
    {
        QCoreApplication application(argc, argv);
        QSerialPort port(QString::fromLocal8Bit(device));
        if (!port.open(QIODevice::ReadWrite))
            return 1;
        std::puts("held");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }

private:
    QProcess m_process;
    bool m_holds = false;
};

// The records a module holding the given settings sends for "GET", then
// its SIM PIN and the closing "OK"; each line ends with CR.
inline QByteArray readAnswer(ModuleConfig values)
{
    values.simPin = ModulePin;
    return settingsAnswer(values);
}

// The main window of a program in a folder of its own with the "setup.txt" and
// "pomoc_mini.txt" given (none when null), holding a small configuration:
// reaction rows 3 and 10 and a new module password.
struct WindowFixture : MainWindowFixture {
    explicit WindowFixture(const QByteArray &setupFile = {}, const QByteArray &helpFile = {})
        : MainWindowFixture(programFiles(setupFile, helpFile))
    {
        fillSample(window->configuration());
        window->configuration().edit([](ModuleConfig &values) { values.modulePassword = QStringLiteral("9876"); });
        // As if it came from a file: commands that replace it need not ask first.
        window->configuration().markUnmodified();
        show();
        control<QLineEdit>(QStringLiteral("Text5"))->setFocus();
    }

    const ModuleConfig &values() const { return window->configuration().values(); }

    // The settings as the window holds and shows them.
    QString settingsOnScreen() const
    {
        QStringList shown{QString::fromLatin1(encodeSettings(values()).toHex()),
                          control<QLineEdit>(QStringLiteral("Text6"))->text()};
        for (int row = 1; row <= ReactionRowCount; ++row)
            shown << reactionCellsText(window->configuration(), row);
        return shown.join(u'\n');
    }

    // The question a file that does not look like a settings file raises,
    // answered with a click on "Tak" or "Nie".
    void answerOpenAnyway(bool open)
    {
        QMessageBox *question = nullptr;
        for (QMessageBox *box : messageBoxes()) {
            if (box->text() == QStringLiteral("Plik nie wygląda na plik ustawień. Otworzyć mimo to?"))
                question = box;
        }
        QVERIFY(question);
        QCOMPARE(question->icon(), QMessageBox::Question);
        for (QAbstractButton *button : question->buttons()) {
            if (button->text().remove(u'&') == (open ? QStringLiteral("Tak") : QStringLiteral("Nie")))
                QTest::mouseClick(button, Qt::LeftButton);
        }
        QTRY_VERIFY(messageBoxes().isEmpty());
    }

    void closeMessageBoxes()
    {
        for (QMessageBox *box : messageBoxes())
            box->accept();
    }

    // Ctrl+key as the user presses it, then the access password typed and
    // confirmed in its dialog.
    void startWithPassword(Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
        if (key == Qt::Key_W)
            passTheChecksBeforeProgramming();
        PasswordDialog *dialog = window->findChild<PasswordDialog *>();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("Text1")), AccessPassword);
        dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    }

    // The sample's warnings are accepted with "Programuj", and a new module
    // password is typed once more.
    void passTheChecksBeforeProgramming()
    {
        FindingsDialog *findings = window->findChild<FindingsDialog *>();
        QVERIFY(findings && findings->isVisible());
        QTest::mouseClick(findings->findChild<QPushButton *>(QStringLiteral("program")), Qt::LeftButton);
        if (values().modulePassword.isEmpty())
            return;
        NewPasswordDialog *confirmation = window->findChild<NewPasswordDialog *>();
        QVERIFY(confirmation);
        QTest::keyClicks(confirmation->findChild<QLineEdit *>(QStringLiteral("repeatedPassword")), values().modulePassword);
        QTest::mouseClick(confirmation->findChild<QPushButton *>(QStringLiteral("program")), Qt::LeftButton);
    }

    void verifyIdle(const QString &device, int heldByOthers) const
    {
        QVERIFY(!window->session().isBusy());
        QVERIFY(!control(QStringLiteral("Bar1"))->isVisible());
        QVERIFY(control(QStringLiteral("LedRon"))->isVisible());
        QVERIFY(!control(QStringLiteral("LedGon"))->isVisible());
        // The port's own thread closes it, a moment after the operation's end.
        QTRY_COMPARE_WITH_TIMEOUT(descriptorsOn(device), heldByOthers, HangMs);
    }

    // The next operation after a fault: the module's clock, read through a
    // sound module on the same port.
    void verifyNextOperationRuns()
    {
        closeMessageBoxes();
        Emulator sound(Port);
        QVERIFY(sound.start());
        control<QPushButton>(QStringLiteral("Command4"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(messageBoxes().size(), 1, HangMs);
        QCOMPARE(messageBoxes().first()->windowTitle(), QStringLiteral("Velmaro-Zegar RTC modułu"));
        QVERIFY(control(QStringLiteral("LedRon"))->isVisible());
        QVERIFY(!window->session().isBusy());
    }
};

// The commands of a run as numbers of the commands that a sound module
// would have received: 1..last, with one of them sent twice.
inline QList<int> sentCommands(int last, int sentTwice = 0)
{
    QList<int> numbers;
    for (int number = 1; number <= last; ++number) {
        numbers << number;
        if (number == sentTwice)
            numbers << number;
    }
    return numbers;
}

constexpr int WatchdogMs = 2000;
const QString NoAnswer = QStringLiteral("Brak odpowiedzi z modułu!");
const QString NoAnswerStatus = QStringLiteral("Minął czas odpowiedzi z modułu!");
const QString Refusal = QStringLiteral("Moduł odmawia dostępu!");
const QString Unplugged = QStringLiteral("Połączenie z modułem zostało przerwane - port przestał działać!");
// What every end of a programming after a confirmed "CLEAR" adds to its message.
const QString Cleared = QStringLiteral(
    "\nPamięć modułu została wyczyszczona, a programowanie nie zostało dokończone: moduł nie ma teraz swoich "
    "ustawień i trzeba go zaprogramować ponownie.");
const QString OutOfStepStatus = QStringLiteral("Odpowiedź nie pasuje do polecenia!");
const QString JunkBeforePasswordOk = QStringLiteral(
    "Odpowiedź modułu nie pasuje do polecenia pass: zamiast samego „OK” przyszły inne wiersze. Linia jest "
    "rozsynchronizowana, więc operację przerwano.");
const QString Flood =
    QStringLiteral("Moduł przysłał w jednej odpowiedzi więcej niż 1001 wierszy. Operację przerwano.");

// Far ends other than velmaro-emu, as the farEnd column names them.
const QString HugeAnswer = QStringLiteral("5000 lines");
const QString LongLine = QStringLiteral("100000 characters");
const QString HeldPort = QStringLiteral("held by another program");

// The burst module's answers: "OK" to everything, the read answer of the
// default settings to "GET"; the commands that begin with faultCommand are
// answered after 5000 junk lines, or the first of them with 100 000
// characters and no CR.
inline BurstModule::Answer burstAnswer(const QString &farEnd, const QByteArray &faultCommand)
{
    const QByteArray settings = readAnswer(ModuleConfig());
    QByteArray junk;
    for (int n = 1; n <= 5000; ++n)
        junk += "xx junk " + QByteArray::number(n) + '\r';
    const bool huge = farEnd == HugeAnswer;
    return [=, faults = 0](const QByteArray &command) mutable -> QByteArray {
        const QByteArray sound = command == "GET" ? settings : QByteArray("OK\r");
        if (!command.startsWith(faultCommand))
            return sound;
        if (huge)
            return junk + sound;
        return ++faults == 1 ? QByteArray(100000, 'x') : sound;
    };
}

inline void addFaultColumns()
{
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<QString>("farEnd");  // empty: velmaro-emu
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("goalMs");  // how soon it ends, at the most
    QTest::addColumn<QList<int>>("sent");  // numbers into the sound run's commands
}

// The rows that read and programming share: faults met at the very first
// command, or before it.
inline void addFirstCommandFaultRows()
{
    // Only "OK" acknowledges: lines in front of it belong to another answer.
    QTest::newRow("junk lines before every OK")
        << QStringList{"--junk", "3"} << QString() << Outcome::OutOfStep << "Velmaro" << JunkBeforePasswordOk
        << QMessageBox::Critical << OutOfStepStatus << 1000 << QList<int>{1};
    QTest::newRow("no answer at all")
        << QStringList{"--silent"} << QString() << Outcome::NoAnswer << "Velmaro" << NoAnswer << QMessageBox::Warning
        << NoAnswerStatus << 3 * WatchdogMs + 1000 << QList<int>{1, 1, 1};
    QTest::newRow("NOK to the password")
        << QStringList{"--refuse"} << QString() << Outcome::Refused << "Velmaro" << Refusal << QMessageBox::Critical
        << "Odmowa dostępu!" << 1000 << QList<int>{1};
    QTest::newRow("port held by another program")
        << QStringList{} << HeldPort << Outcome::PortFailure << "VELMARO"
        << "Błąd otwarcia portu!\n{port}: port zajęty - używa go inny program."
        << QMessageBox::Critical << "" << 1000 << QList<int>{};
}

// Runs the current data row: the window's operation (Ctrl+key, password
// given) against its far end, and what the window must show when it ends;
// then the next operation. A read that completes brings the module's
// settings onto the screen; anything else leaves the settings as they were.
inline void runFault(Qt::Key key, const QByteArray &faultCommand,
                     const std::function<Commands(const ModuleConfig &)> &soundRun)
{
    QFETCH(QStringList, emulatorArguments);
    QFETCH(QString, farEnd);
    QFETCH(Outcome, outcome);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, status);
    QFETCH(int, goalMs);
    QFETCH(QList<int>, sent);

    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 0, QString()});
    // A programming never sends the PIN: the module's own, so that a read-back
    // finds only what the programming changed. A read must bring it.
    if (key != Qt::Key_R)
        f.window->configuration().edit([](ModuleConfig &values) { values.simPin = ModulePin; });
    const QString before = f.settingsOnScreen();
    std::unique_ptr<Emulator> emulator;
    std::unique_ptr<BurstModule> burst;
    std::unique_ptr<OtherProgram> holder;
    if (farEnd.isEmpty() || farEnd == HeldPort) {
        emulator = std::make_unique<Emulator>(Port, emulatorArguments + QStringList{"--pin", ModulePin});
        QVERIFY(emulator->start());
    } else {
        burst = std::make_unique<BurstModule>(ports.linkPath(Port), burstAnswer(farEnd, faultCommand));
        QVERIFY(burst->isRunning());
    }
    const QString device = emulator ? emulator->ptyPath() : burst->devicePath();
    if (farEnd == HeldPort) {
        holder = std::make_unique<OtherProgram>(device);
        QVERIFY(holder->holdsPort());
    }
    const int heldByOthers = descriptorsOn(device);
    QSignalSpy finished(&f.window->session(), &ModuleSession::finished);

    f.startWithPassword(key);
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), HangMs);
    qInfo("ended after %lld ms (goal %d ms)", clock.elapsed(), goalMs);

    QCOMPARE(finished.first().first().value<OperationReport>().outcome, outcome);
    QTRY_COMPARE(f.messageBoxes().size(), 1);
    QMessageBox *box = f.messageBoxes().first();
    qInfo("message: %s", qPrintable(box->text()));
    QCOMPARE(box->windowTitle(), title);
    // Which port, and why it would not open.
    QCOMPARE(box->text(), QString(message).replace(QStringLiteral("{port}"), portTitle(Port)));
    QCOMPARE(box->icon(), icon);
    QCOMPARE(f.control<QLabel>(QStringLiteral("Label25"))->text(), status);
    if (outcome == Outcome::Unplugged) {
        // The port watcher's news of the same going, before the end or after it, leaves the end as it is.
        auto *watcher = f.window->findChild<PortWatcher *>();
        QSignalSpy noticed(watcher, &PortWatcher::presenceChanged);
        QVERIFY(!watcher->isPresent() || noticed.wait(HangMs));
        QCOMPARE(f.control<QLabel>(QStringLiteral("Label25"))->text(), status);
    }
    f.verifyIdle(device, heldByOthers);
    if (key == Qt::Key_R && outcome == Outcome::Confirmed)
        QCOMPARE(f.values().simPin, ModulePin);
    else if (outcome == Outcome::Incomplete)
        QCOMPARE(f.values().simPin, ModuleConfig().simPin);  // the read ended before any record came
    else
        QCOMPARE(f.settingsOnScreen(), before);

    const Commands sound = soundRun(f.values());
    Commands expected;
    for (int number : sent)
        expected << sound.at(number - 1);
    if (emulator) {
        emulator->stop();
        QCOMPARE(emulator->receivedCommands(), expected);
    } else {
        QCOMPARE(burst->commands(), expected);
    }
    holder.reset();
    emulator.reset();
    burst.reset();
    f.verifyNextOperationRuns();
}

} // namespace velmaro::faults

// QTEST_MAIN, except that the program plays the port holder when asked to.
#define FAULTS_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char **argv)                                                        \
    {                                                                                      \
        if (const char *device = std::getenv("VELMARO_HOLD_PORT"))                         \
            return velmaro::faults::OtherProgram::run(argc, argv, device);                 \
        QApplication application(argc, argv);                                              \
        TestObject test;                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                         \
        return QTest::qExec(&test, argc, argv);                                            \
    }
