#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <memory>

#include "config/configuration.h"
#include "config/recovery_keeper.h"
#include "config/recovery_store.h"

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
    QTemporaryDir folder;
    RecoveryStore store(folder.path());
    Configuration config;
    config.resetToDefaults();
    config.markUnmodified();
    RecoveryKeeper keeper(config, [] { return QStringLiteral("klient.ust"); }, store);
    QSignalSpy writes(&keeper, &RecoveryKeeper::copyWritten);

    // A short burst: one copy, after the typing stops.
    for (QChar key : QStringLiteral("4321"))
        typeKey(config, key);
    QVERIFY(QTest::qWaitFor([&] { return writes.count() == 1; }, IdleMilliseconds));
    QCOMPARE(copiesIn(folder), 1);

    // Typing that never pauses for a second is still kept every few seconds.
    writes.clear();
    constexpr int Keys = 25;
    constexpr int KeyGap = 200;
    for (int key = 0; key < Keys; ++key) {
        typeKey(config, u'x');
        QTest::qWait(KeyGap);
    }
    QVERIFY2(writes.count() >= 2, qPrintable(QString::number(writes.count())));
    QVERIFY2(writes.count() <= Keys / 3, qPrintable(QString::number(writes.count())));
}

void RecoveryStoreTest::nothingIsWrittenWhileNothingIsUnsaved()
{
    QTemporaryDir folder;
    RecoveryStore store(folder.path());
    Configuration config;
    config.resetToDefaults();
    config.markUnmodified();
    RecoveryKeeper keeper(config, [] { return QString(); }, store);
    QSignalSpy writes(&keeper, &RecoveryKeeper::copyWritten);

    // Saved before the copy was due: nothing written at all.
    typeKey(config, u'1');
    config.markUnmodified();
    QTest::qWait(IdleMilliseconds);
    QCOMPARE(writes.count(), 0);

    // Typed back to what was saved: the copy goes, and no more follow.
    typeKey(config, u'2');
    QVERIFY(QTest::qWaitFor([&] { return writes.count() == 1; }, IdleMilliseconds));
    config.edit([](ModuleConfig &values) { values.modulePassword.chop(1); });
    QCOMPARE(copiesIn(folder), 0);
    QTest::qWait(IdleMilliseconds);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(copiesIn(folder), 0);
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
