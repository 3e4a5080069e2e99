#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <memory>

#include "config/configuration.h"
#include "config/recovery_keeper.h"
#include "config/recovery_store.h"
#include "support/scripted_line.h"

using namespace velmaro;

namespace {

const char *const KeeperSwitch = "--keep-copy";

// Bytes a settings file may hold: Windows-1250 letters, CR LF, an empty line.
const QByteArray Settings = QByteArray("Has\xb3o\r\n\r\n 1 \r\n", 15);
const QDateTime Written(QDate(2026, 12, 13), QTime(8, 45, 12, 345));

// Another program: this test run again, keeping one copy in folder and then
// running until it is killed, as a window with unsaved settings does.
struct OtherProgram {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    OtherProgram(const QString &folder, const QString &filePath, const QDateTime &time)
    {
        process->start(QCoreApplication::applicationFilePath(),
                       {QLatin1String(KeeperSwitch), folder, QString::fromLatin1(Settings.toBase64()), filePath,
                        time.toString(Qt::ISODateWithMs)});
        if (!process->waitForReadyRead(10000) || !process->readAll().startsWith("kept"))
            qFatal("the other program kept no copy");
    }
    ~OtherProgram() { kill(); }

    // As the task manager or a flat battery ends it: nothing runs after.
    void kill()
    {
        if (process->state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        // Reaped, so its process id is gone as after a crash.
        process->waitForFinished(10000);
    }
};

int keepCopyAndRun(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    RecoveryStore store(arguments.at(2));
    const RecoveryCopy copy{QByteArray::fromBase64(arguments.at(3).toLatin1()), arguments.at(4),
                            QDateTime::fromString(arguments.at(5), Qt::ISODateWithMs), QString()};
    if (!store.keep(copy))
        return 1;
    std::puts("kept");
    std::fflush(stdout);
    return application.exec();
}

QStringList filesIn(const QTemporaryDir &folder) { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

int copiesIn(const QTemporaryDir &folder) { return QDir(folder.path()).entryList({QStringLiteral("*.json")}).size(); }

void typeKey(Configuration &config, QChar key)
{
    config.edit([key](ModuleConfig &values) { values.modulePassword += key; });
}

// Longer than any wait of the keeper.
constexpr int IdleMilliseconds = 3 * RecoveryKeeper::LongestWait.count();
constexpr int QuietMilliseconds = RecoveryKeeper::QuietTime.count();

// A keeper of fresh, unmodified settings on a clock the test moves, noting
// when each copy was written.
struct KeeperFixture {
    QTemporaryDir folder;
    RecoveryStore store{folder.path()};
    Configuration config;
    ManualClock clock;
    std::unique_ptr<RecoveryKeeper> keeper;
    QList<qint64> writtenAtMs;

    explicit KeeperFixture(const QString &filePath = {})
    {
        config.resetToDefaults();
        config.markUnmodified();
        keeper = std::make_unique<RecoveryKeeper>(config, [filePath] { return filePath; }, store, clock);
        QObject::connect(keeper.get(), &RecoveryKeeper::copyWritten, [this] { writtenAtMs << clock.nowMs(); });
    }
};

} // namespace

// Copies of unsaved settings shared by every running program: which one is
// whose, and which were left by a run that did not end cleanly.
class RecoveryStoreTest : public QObject {
    Q_OBJECT

private slots:
    void copyOfAKilledProgramIsOfferedWhole();
    void runningProgramsCopyIsNeverTaken();
    void leftCopiesComeNewestFirstAndStayUntilDropped();
    void cleanEndLeavesNothing();
    void copiesAreTheOwnersAlone();
    void copyFollowsTypingButNotEachKey();
    void nothingIsWrittenWhileNothingIsUnsaved();
};

void RecoveryStoreTest::copyOfAKilledProgramIsOfferedWhole()
{
    QTemporaryDir folder;
    OtherProgram other(folder.path(), QStringLiteral("/home/jan/klienci/sklep Łódź.ust"), Written);
    other.kill();

    RecoveryStore starting(folder.path());
    const std::optional<RecoveryCopy> left = starting.claimLeftCopy();
    QVERIFY(left);
    QCOMPARE(left->settings, Settings);
    QCOMPARE(left->filePath, QStringLiteral("/home/jan/klienci/sklep Łódź.ust"));
    QCOMPARE(left->time, Written);

    // A second program starting meanwhile does not offer it too.
    QVERIFY(!RecoveryStore(folder.path()).claimLeftCopy());
    starting.dropClaimedCopy(*left);
    QVERIFY(!RecoveryStore(folder.path()).claimLeftCopy());
}

void RecoveryStoreTest::runningProgramsCopyIsNeverTaken()
{
    QTemporaryDir folder;
    OtherProgram other(folder.path(), QString(), Written);
    RecoveryStore sameProcess(folder.path());
    QVERIFY(sameProcess.keep({Settings, QString(), Written, QString()}));

    // Programs run for days: an old lock of a live process still holds.
    for (const QString &name : filesIn(folder)) {
        QFile lock(folder.filePath(name));
        if (name.endsWith(QLatin1String(".lock"))) {
            QVERIFY(lock.open(QIODevice::ReadWrite));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        }
    }
    QVERIFY(!RecoveryStore(folder.path()).claimLeftCopy());

    other.kill();
    RecoveryStore starting(folder.path());
    const std::optional<RecoveryCopy> left = starting.claimLeftCopy();
    QVERIFY(left);
    QCOMPARE(left->filePath, QString());
    QVERIFY(!starting.claimLeftCopy());
}

void RecoveryStoreTest::leftCopiesComeNewestFirstAndStayUntilDropped()
{
    QTemporaryDir folder;
    OtherProgram older(folder.path(), QStringLiteral("a.ust"), Written);
    OtherProgram newer(folder.path(), QStringLiteral("b.ust"), Written.addSecs(60));
    older.kill();
    newer.kill();

    {
        RecoveryStore starting(folder.path());
        const std::optional<RecoveryCopy> first = starting.claimLeftCopy();
        QVERIFY(first);
        QCOMPARE(first->filePath, QStringLiteral("b.ust"));
        // Ended without dropping it: the copy waits for the next start.
    }
    RecoveryStore starting(folder.path());
    const std::optional<RecoveryCopy> first = starting.claimLeftCopy();
    QVERIFY(first);
    QCOMPARE(first->filePath, QStringLiteral("b.ust"));
    starting.dropClaimedCopy(*first);
    const std::optional<RecoveryCopy> second = starting.claimLeftCopy();
    QVERIFY(second);
    QCOMPARE(second->filePath, QStringLiteral("a.ust"));
    starting.dropClaimedCopy(*second);
    QVERIFY(!starting.claimLeftCopy());
}

void RecoveryStoreTest::cleanEndLeavesNothing()
{
    QTemporaryDir folder;
    {
        RecoveryStore store(folder.path());
        QVERIFY(store.keep({Settings, QString(), Written, QString()}));
        QVERIFY(store.keep({Settings + "x", QString(), Written, QString()}));
        QCOMPARE(filesIn(folder).size(), 2);  // the copy and the lock
        store.clear();
        QCOMPARE(filesIn(folder).size(), 1);
        QVERIFY(store.keep({Settings, QString(), Written, QString()}));
    }
    QCOMPARE(filesIn(folder), QStringList());
}

// A copy holds the module password and the customers' numbers; a folder
// made readable before keeps what its owner could do, and loses the rest.
void RecoveryStoreTest::copiesAreTheOwnersAlone()
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("odzyskiwanie"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther));
    RecoveryStore store(folder);
    QVERIFY(store.keep({Settings, QStringLiteral("a.ust"), Written, QString()}));

    constexpr QFile::Permissions readWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    QCOMPARE(QFile::permissions(folder), readWrite | QFile::ExeOwner | QFile::ExeUser);
    const QStringList copies = QDir(folder).entryList({QStringLiteral("*.json")});
    QCOMPARE(copies.size(), 1);
    QCOMPARE(QFile::permissions(QDir(folder).filePath(copies.first())), readWrite);
}

void RecoveryStoreTest::copyFollowsTypingButNotEachKey()
{
    KeeperFixture f(QStringLiteral("klient.ust"));

    // A short burst: one copy, a second after the typing stops.
    for (QChar key : QStringLiteral("4321")) {
        typeKey(f.config, key);
        f.clock.advance(100);
    }
    f.clock.advance(IdleMilliseconds);
    QCOMPARE(f.writtenAtMs, QList<qint64>{300 + QuietMilliseconds});
    QCOMPARE(copiesIn(f.folder), 1);

    // Typing that never pauses for a second is still kept every two seconds.
    f.writtenAtMs.clear();
    const qint64 firstKeyMs = f.clock.nowMs();
    for (int key = 0; key < 25; ++key) {
        typeKey(f.config, u'x');
        f.clock.advance(200);
    }
    const qint64 longest = RecoveryKeeper::LongestWait.count();
    QCOMPARE(f.writtenAtMs, (QList<qint64>{firstKeyMs + longest, firstKeyMs + 2 * longest}));
}

void RecoveryStoreTest::nothingIsWrittenWhileNothingIsUnsaved()
{
    KeeperFixture f;

    // Saved before the copy was due: nothing written at all.
    typeKey(f.config, u'1');
    f.config.markUnmodified();
    f.clock.advance(IdleMilliseconds);
    QCOMPARE(f.writtenAtMs.size(), 0);

    // Typed back to what was saved: the copy goes, and no more follow.
    typeKey(f.config, u'2');
    QVERIFY(f.clock.runUntil([&] { return f.writtenAtMs.size() == 1; }, IdleMilliseconds));
    f.config.edit([](ModuleConfig &values) { values.modulePassword.chop(1); });
    QCOMPARE(copiesIn(f.folder), 0);
    f.clock.advance(IdleMilliseconds);
    QCOMPARE(f.writtenAtMs.size(), 1);
    QCOMPARE(copiesIn(f.folder), 0);
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], KeeperSwitch) == 0)
        return keepCopyAndRun(argc, argv);
    QCoreApplication application(argc, argv);
    RecoveryStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery_store.moc"
