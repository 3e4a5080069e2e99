#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app/main_window.h"
#include "app/program_start.h"
#include "config/module_history.h"
#include "config/recovery_keeper.h"
#include "config/recovery_store.h"
#include "config/settings_file.h"
#include "support/timer_order.h"
#include "support/user_input.h"

using namespace velmaro;

namespace {

const char *const WindowSwitch = "--window";
const QString FileTitle = QStringLiteral("VELMARO   |plik: ");

// Edits typed with real keys: the field's name, the text it ends up with.
struct Edit {
    const char *field;
    QString text;
};
using Edits = QList<Edit>;

const Edits EditsA{
    {"Text5", QStringLiteral("Tajne7")},
    {"Text6", QStringLiteral("4321")},
    {"Text1", QStringLiteral("+48601234567")},
    {"Text10", QStringLiteral("12")},
};
const Edits EditsB{
    {"Text6", QStringLiteral("9876")},
    {"Text5", QStringLiteral("Inne1")},
    {"Text10", QStringLiteral("7")},
};

// What the window process does after typing.
enum class Then { Wait, SaveAndWait, QuitSaving, QuitDiscarding };

QString nameOf(Then then) { return QString::number(static_cast<int>(then)); }

QWidget *control(const QWidget &window, const char *name)
{
    QWidget *found = window.findChild<QWidget *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// A click into the field, everything in it selected, the new text typed.
void typeEdits(QWidget &window, const Edits &edits)
{
    for (const Edit &edit : edits)
        typeIntoField(control(window, edit.field), edit.text, Typing::Replacing);
}

QString shownText(const QWidget &window, const char *field)
{
    return static_cast<QLineEdit *>(control(window, field))->text();
}

QMessageBox *openQuestion()
{
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

// The program as a user runs it, in a process of its own: started with a
// file or without, edits typed, then what the user does next. It tells the
// test "typed" once its recovery copy holds every edit, or once saved, when
// any copy still due would have come.
int runWindow(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const Edits &edits = arguments.at(2) == QLatin1String("A") ? EditsA : EditsB;
    const auto then = static_cast<Then>(arguments.at(3).toInt());
    MainWindow window;
    window.show();
    startProgram(window, arguments.value(4));
    // The user acts once the program runs, as in main().
    QTimer::singleShot(0, &window, [&] {
        if (!QTest::qWaitForWindowActive(&window))
            return application.exit(2);
        typeEdits(window, edits);
        const QDateTime typed = QDateTime::currentDateTime();
        const auto keptSinceTyped = [&] { return QFileInfo(window.recoveryStore().copyFile()).lastModified() > typed; };
        if (then == Then::SaveAndWait) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
            // A copy the save left due would have been written by then.
            if (!passTimersDueWithin(int(RecoveryKeeper::LongestWait.count())))
                return application.exit(3);
        } else if (!QTest::qWaitFor(keptSinceTyped, 20000)) {
            return application.exit(3);
        }
        std::puts("typed");
        std::fflush(stdout);
        if (then == Then::QuitSaving || then == Then::QuitDiscarding) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
            if (!answerOpenQuestion(then == Then::QuitSaving ? QStringLiteral("Tak") : QStringLiteral("Nie")))
                application.exit(4);
        }
    });
    return application.exec();
}

// A window process the test started.
struct WindowProcess {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    WindowProcess(const char *edits, Then then, const QString &file = QString())
    {
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationFilePath(),
                       {QLatin1String(WindowSwitch), QLatin1String(edits), nameOf(then), file});
    }
    ~WindowProcess() { kill(); }

    bool typed()
    {
        while (process->canReadLine() || process->waitForReadyRead(60000)) {
            if (process->readLine().startsWith("typed"))
                return true;
        }
        qWarning("the window process ended with %d", process->exitCode());
        return false;
    }

    bool running() const { return process->state() == QProcess::Running; }

    // As the task manager or a flat battery ends it.
    void kill()
    {
        if (!running())
            return;
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        process->waitForFinished(10000);
    }
};

// The program started again, in this process, as main() starts it.
struct NextStart {
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();

    explicit NextStart(const QString &file = QString())
    {
        cascadeOverRunningWindows(*window);
        window->show();
        window->activateWindow();
        startProgram(*window, file);
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the window did not show");
    }

    QMessageBox *question() const
    {
        QMessageBox *box = window->findChild<QMessageBox *>(QStringLiteral("odzyskiwanie"));
        return box && box->isVisible() ? box : nullptr;
    }

    void verifyShows(const Edits &edits) const
    {
        for (const Edit &edit : edits)
            QCOMPARE(shownText(*window, edit.field), edit.text);
    }
};

const QRegularExpression QuestionPattern(
    QStringLiteral(R"(^Znaleziono niezapisane zmiany z \d\d\.\d\d\.\d{4} \d\d:\d\d \(plik (.+)\)\. Przywrócić\?$)"));

QString fileNamedIn(const QMessageBox *question)
{
    const QRegularExpressionMatch match = QuestionPattern.match(question->text());
    return match.hasMatch() ? match.captured(1) : QStringLiteral("(no match: %1)").arg(question->text());
}

} // namespace

// Unsaved settings survive a killed, crashed or powered-off program, and
// come back once, to the program started next.
class RecoveryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void killedWindowsEditsComeBack();
    void discardedEditsStayInTheHistory();
    void anotherRunningWindowKeepsItsOwn();
    void noQuestionAfterACleanEnd_data();
    void noQuestionAfterACleanEnd();
    void fileNamedAtStartOpensAsFromTheMenu_data();
    void fileNamedAtStartOpensAsFromTheMenu();
    void secondProgramsWindowDoesNotCoverTheFirst();

private:
    // The suite's own data folder, back after each case.
    const QByteArray m_suiteDataHome = qgetenv("XDG_DATA_HOME");
    std::unique_ptr<QTemporaryDir> m_home;
};

// A user of their own for every case: data folder (copies, history) and files.
void RecoveryTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", m_home->filePath(QStringLiteral("data")).toUtf8());
}

void RecoveryTest::cleanup()
{
    qputenv("XDG_DATA_HOME", m_suiteDataHome);
    m_home.reset();
}

void RecoveryTest::killedWindowsEditsComeBack()
{
    const QString file = m_home->filePath(QStringLiteral("klient.ust"));
    QVERIFY(saveSettingsFile(ModuleConfig(), file));
    WindowProcess killed("A", Then::Wait, file);
    QVERIFY(killed.typed());
    killed.kill();

    NextStart next;
    QVERIFY(QTest::qWaitFor([&] { return next.question(); }));
    QCOMPARE(fileNamedIn(next.question()), QStringLiteral("klient.ust"));
    QVERIFY(answerOpenQuestion(QStringLiteral("Przywróć")));

    QCOMPARE(next.window->windowTitle(), QStringLiteral("*") + FileTitle + QStringLiteral("klient.ust"));
    next.verifyShows(EditsA);

    // The restored edits are one step above the file as it is on disk.
    QVERIFY(next.window->findChild<QAction *>(QStringLiteral("cofnij"))->isEnabled());
    next.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(next.window.get()));
    QWidget *field = control(*next.window, "Text5");
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(encodeSettings(next.window->configuration().values()), encodeSettings(ModuleConfig()));
    QCOMPARE(next.window->windowTitle(), FileTitle + QStringLiteral("klient.ust"));
    QVERIFY(!next.window->findChild<QAction *>(QStringLiteral("cofnij"))->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
    next.verifyShows(EditsA);
    QCOMPARE(next.window->windowTitle(), QStringLiteral("*") + FileTitle + QStringLiteral("klient.ust"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(next.window->windowTitle(), FileTitle + QStringLiteral("klient.ust"));
    Configuration saved;
    QVERIFY(loadSettingsFile(saved, file));
    QCOMPARE(saved.values().modulePassword, QStringLiteral("Tajne7"));
    QCOMPARE(saved.values().simPin, QStringLiteral("4321"));
    QCOMPARE(saved.values().subscriber(1).phoneNumber, QStringLiteral("+48601234567"));
    QCOMPARE(saved.values().special.maxEventsPerHour, QStringLiteral("12"));

    // Offered once: the start after this one asks nothing (a start asks at once, or never).
    next.window.reset();
    NextStart third;
    QVERIFY(!third.question());
}

void RecoveryTest::discardedEditsStayInTheHistory()
{
    WindowProcess killed("B", Then::Wait);
    QVERIFY(killed.typed());
    killed.kill();

    NextStart next;
    QVERIFY(QTest::qWaitFor([&] { return next.question(); }));
    QCOMPARE(fileNamedIn(next.question()), QStringLiteral("bez nazwy"));
    QVERIFY(answerOpenQuestion(QStringLiteral("Odrzuć")));
    QCOMPARE(next.window->windowTitle(), QStringLiteral("Velmaro  mini"));
    QCOMPARE(shownText(*next.window, "Text6"), QStringLiteral("????"));

    next.window->showHistory();
    auto *list = next.window->findChild<QTreeWidget *>(QStringLiteral("entries"));
    // The history window fills its list once the entries are read.
    QTRY_COMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Odrzucone zmiany"));
    QTest::mouseClick(next.window->findChild<QPushButton *>(QStringLiteral("open")), Qt::LeftButton);
    next.verifyShows(EditsB);
}

void RecoveryTest::anotherRunningWindowKeepsItsOwn()
{
    const QString file = m_home->filePath(QStringLiteral("sklep.ust"));
    QVERIFY(saveSettingsFile(ModuleConfig(), file));
    WindowProcess killed("A", Then::Wait, file);
    WindowProcess running("B", Then::Wait);
    QVERIFY(killed.typed());
    QVERIFY(running.typed());
    killed.kill();
    QVERIFY(running.running());

    {
        NextStart next;
        QVERIFY(QTest::qWaitFor([&] { return next.question(); }));
        QCOMPARE(fileNamedIn(next.question()), QStringLiteral("sklep.ust"));
        // Odrzuć goes on at once to the next copy left: the running window's is none.
        QVERIFY(answerOpenQuestion(QStringLiteral("Odrzuć")));
        QVERIFY(!next.question());
        QVERIFY(running.running());
    }

    // Killed in turn, that window's copy is there for the next start.
    running.kill();
    NextStart next;
    QVERIFY(QTest::qWaitFor([&] { return next.question(); }));
    QCOMPARE(fileNamedIn(next.question()), QStringLiteral("bez nazwy"));
    QVERIFY(answerOpenQuestion(QStringLiteral("Przywróć")));
    next.verifyShows(EditsB);
}

void RecoveryTest::noQuestionAfterACleanEnd_data()
{
    QTest::addColumn<Then>("then");
    QTest::newRow("saved, then killed") << Then::SaveAndWait;
    QTest::newRow("quit, Tak at Zapisać zmiany?") << Then::QuitSaving;
    QTest::newRow("quit, Nie at Zapisać zmiany?") << Then::QuitDiscarding;
}

void RecoveryTest::noQuestionAfterACleanEnd()
{
    QFETCH(Then, then);
    const QString file = m_home->filePath(QStringLiteral("klient.ust"));
    QVERIFY(saveSettingsFile(ModuleConfig(), file));
    WindowProcess window("A", then, file);
    QVERIFY(window.typed());
    if (then == Then::SaveAndWait) {
        window.kill();
    } else {
        QVERIFY(window.process->waitForFinished(20000));
        QCOMPARE(window.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.process->exitCode(), 0);
    }

    NextStart next;
    QVERIFY(!next.question());
    QCOMPARE(next.window->windowTitle(), QStringLiteral("Velmaro  mini"));
}

void RecoveryTest::fileNamedAtStartOpensAsFromTheMenu_data()
{
    QTest::addColumn<QByteArray>("content");  // null: no such file
    QTest::addColumn<QString>("message");     // empty: it opens without a question

    QTest::newRow("a settings file") << encodeSettings(ModuleConfig()) << QString();
    QTest::newRow("not a settings file") << QByteArray("<html>\n<body>\n") << QStringLiteral("Plik nie wygląda na plik ustawień. Otworzyć mimo to?");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("Błąd przy otwieraniu pliku!");
}

void RecoveryTest::fileNamedAtStartOpensAsFromTheMenu()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // A relative name, as typed in a terminal.
    QDir::setCurrent(m_home->path());
    if (!content.isNull()) {
        QFile written(QStringLiteral("sklep Jana.ust"));
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(content);
    }

    NextStart next(QStringLiteral("sklep Jana.ust"));
    if (message.isEmpty()) {
        QCOMPARE(next.window->windowTitle(), FileTitle + QStringLiteral("sklep Jana.ust"));
        return;
    }
    QVERIFY(QTest::qWaitFor([] { return openQuestion(); }));
    QCOMPARE(openQuestion()->text(), message);
    openQuestion()->done(0);
    QCOMPARE(next.window->windowTitle(), QStringLiteral("Velmaro  mini"));
}

// A file opened from the desktop while the program runs starts a second
// one: its window opens a title bar's height right and down of the first.
void RecoveryTest::secondProgramsWindowDoesNotCoverTheFirst()
{
    NextStart first;
    const QPoint centred = MainWindow().pos();
    QCOMPARE(first.window->pos(), centred);
    NextStart second;
    const int step = second.window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    QVERIFY(step > 0);
    QCOMPARE(second.window->pos(), centred + QPoint(step, step));
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], WindowSwitch) == 0)
        return runWindow(argc, argv);
    QApplication application(argc, argv);
    RecoveryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery.moc"
