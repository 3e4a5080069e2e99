#include "config/history_index.h"
#include "config/module_config.h"
#include "config/module_history.h"
#include "config/settings_file.h"
#include "config/team_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

using namespace velmaro;

namespace {

const QDateTime Start(QDate(2026, 5, 4), QTime(10, 0));
constexpr int EntriesEach = 1000;

// One installation: its own history, its installer's name.
struct Installation {
    QString folder;
    ModuleHistory history;
    Installation(const QString &root, const QString &name) : folder(QDir(root).filePath(name)), history(folder)
    {
        history.setInstaller(name);
        history.setMachine(name + QStringLiteral("-laptop"));
    }
};

QList<HistoryEntry> everything(const QString &history, const QString &team)
{
    HistoryIndex index(history, team);
    return index.update() ? index.find({}) : QList<HistoryEntry>();
}

// A publisher process: keeps count entries numbered from first, sending
// them to the team folder every 100 entries and at the end, as the programs do.
int publish(const QStringList &arguments)
{
    const QString history = arguments.value(2);
    const QString team = arguments.value(3);
    const int first = arguments.value(4).toInt();
    const int count = arguments.value(5).toInt();
    ModuleHistory kept(history);
    kept.setInstaller(QFileInfo(history).fileName());
    const TeamFolder folder(team, history);
    for (int n = first; n < first + count; ++n) {
        if (!kept.keep(HistoryKind::Programmed, QByteArray::number(n) + "\r\n", QStringLiteral("COM1"), QString(),
                       Start.addSecs(n)))
            return 2;
        if (n % 100 == 99)
            folder.publish();
    }
    return folder.publish().waiting == 0 ? 0 : 1;
}

QProcess *startPublisher(const QString &history, const QString &team, int first, int count)
{
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--publish"), history, team, QString::number(first), QString::number(count)});
    return process;
}

} // namespace

// The team folder: installations publish into subfolders of their own and
// read everyone's; entries wait while the folder is away.
class TeamFolderTest : public QObject {
    Q_OBJECT

private slots:
    void installationsReadEachOthersEntries();
    void entriesWaitWhileTheFolderIsAway();
    void entriesOfEarlierVersionsArePackedAndPublished();
    void fivePublishersAtOnce();
};

void TeamFolderTest::installationsReadEachOthersEntries()
{
    QTemporaryDir root;
    const QString team = root.filePath(QStringLiteral("zespol"));
    QVERIFY(QDir().mkpath(team));
    Installation anna(root.path(), QStringLiteral("Anna"));
    Installation bartek(root.path(), QStringLiteral("Bartek"));
    QVERIFY(anna.history.keep(HistoryKind::Read, "a\r\n", QStringLiteral("COM1"), QString(), Start));
    ModuleConfig programmed;
    programmed.subscriber(1).phoneNumber = QStringLiteral("+48601234567");
    const QByteArray settings = encodeSettings(programmed);
    QVERIFY(bartek.history.keep(HistoryKind::Programmed, settings, QStringLiteral("COM2"), QString(), Start.addSecs(60)));
    for (const Installation *installation : {&anna, &bartek})
        QCOMPARE(TeamFolder(team, installation->folder).publish().sent, 1);
    // Each into a subfolder of its own.
    QCOMPARE(QDir(team).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

    const QList<HistoryEntry> seen = everything(anna.folder, team);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].installer, QStringLiteral("Bartek"));
    QCOMPARE(seen[0].machine, QStringLiteral("Bartek-laptop"));
    QVERIFY(seen[0].shared);
    QVERIFY(!seen[1].shared);
    QCOMPARE(ModuleHistory::content(seen[0]), settings);
    HistoryIndex index(anna.folder, team);
    QVERIFY(index.update());
    HistoryQuery number;
    number.text = QStringLiteral("0048 601 234 567");
    QCOMPARE(index.find(number).size(), 1);
    // Nothing more to send; the team's entries go when the folder is another.
    QCOMPARE(TeamFolder(team, anna.folder).publish().sent, 0);
    QCOMPARE(everything(anna.folder, QString()).size(), 1);
}

// Two entries of an earlier version, a settings file beside its note: one
// as that version left it, one whose packing was cut short after its packed
// file was written. Each is one entry before packing and after.
void TeamFolderTest::entriesOfEarlierVersionsArePackedAndPublished()
{
    QTemporaryDir root;
    const QString team = root.filePath(QStringLiteral("zespol"));
    QVERIFY(QDir().mkpath(team));
    Installation anna(root.path(), QStringLiteral("Anna"));
    QVERIFY(QDir().mkpath(anna.folder));
    const QDir folder(anna.folder);
    const auto write = [&folder](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QByteArray programmed = "+48601234567\r\n";
    QVERIFY(write(QStringLiteral("2026-05-04_10-00-00-000_programowanie.ust"), programmed));
    QVERIFY(write(QStringLiteral("2026-05-04_10-00-00-000_programowanie.json"),
                  R"({"operacja":"programowanie","czas":"2026-05-04T10:00:00.000","port":"COM7",)"
                  R"("plik":"C:/klienci/klient.ust","instalator":"Anna"})"));
    const QByteArray read = "+48609876543\r\n";
    QVERIFY(write(QStringLiteral("2026-05-04_09-00-00-000_odczyt.ust"), read));
    QVERIFY(write(QStringLiteral("2026-05-04_09-00-00-000_odczyt.json"), "{}"));
    QVERIFY(write(QStringLiteral("2026-05-04_09-00-00-000_odczyt.wpis"),
                  R"({"operacja":"odczyt","czas":"2026-05-04T09:00:00.000"})"
                  "\n"
                  + read));
    const auto described = [&anna] {
        QStringList lines;
        for (const HistoryEntry &entry : anna.history.entries())
            lines << historyEntryDescription(entry) + u' ' + entry.originalPath + u' '
                         + QString::fromLatin1(ModuleHistory::content(entry).value_or("?"));
        return lines;
    };
    const QStringList before = described();
    QCOMPARE(before.size(), 2);

    const TeamFolder::Published published = TeamFolder(team, anna.folder).publish();
    QCOMPARE(published.sent, 2);
    QCOMPARE(published.waiting, 0);
    QCOMPARE(described(), before);
    QCOMPARE(folder.entryList({QStringLiteral("2026-*")}, QDir::Files),
             (QStringList{"2026-05-04_09-00-00-000_odczyt.wpis", "2026-05-04_10-00-00-000_programowanie.wpis"}));
    // The other installer sees both as Anna's.
    Installation bartek(root.path(), QStringLiteral("Bartek"));
    const QList<HistoryEntry> seen = everything(bartek.folder, team);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].installer, QStringLiteral("Anna"));
    QCOMPARE(seen[0].port, QStringLiteral("COM7"));
    QCOMPARE(ModuleHistory::content(seen[1]), std::optional(read));
    // Once: nothing is left to pack or send.
    QCOMPARE(anna.history.packOldEntries(), 0);
    QCOMPARE(TeamFolder(team, anna.folder).publish().sent, 0);
}

void TeamFolderTest::entriesWaitWhileTheFolderIsAway()
{
    QTemporaryDir root;
    const QString team = root.filePath(QStringLiteral("zespol"));
    Installation anna(root.path(), QStringLiteral("Anna"));
    for (int n = 0; n < 3; ++n)
        QVERIFY(anna.history.keep(HistoryKind::Read, "a", QString(), QString(), Start.addSecs(n)));
    const TeamFolder folder(team, anna.folder);

    // Not there (a share offline), then a file where the folder should be.
    TeamFolder::Published away = folder.publish();
    QCOMPARE(away.waiting, 3);
    QVERIFY2(away.problem.contains(QStringLiteral("niedostępny")), qPrintable(away.problem));
    QVERIFY(QFile(team).open(QIODevice::WriteOnly));
    QCOMPARE(folder.publish().waiting, 3);
    QCOMPARE(folder.waiting(), 3);
    // The local history has them all the while.
    QCOMPARE(everything(anna.folder, team).size(), 3);

    QVERIFY(QFile::remove(team));
    QVERIFY(QDir().mkpath(team));
    const TeamFolder::Published back = folder.publish();
    QCOMPARE(back.sent, 3);
    QCOMPARE(back.waiting, 0);
    QVERIFY(back.problem.isEmpty());
    QCOMPARE(folder.waiting(), 0);
}

// Five installations publish at once into one folder, one of them killed
// mid-way and started again: every installation then lists every entry once.
void TeamFolderTest::fivePublishersAtOnce()
{
    QTemporaryDir root;
    const QString team = root.filePath(QStringLiteral("zespol"));
    QVERIFY(QDir().mkpath(team));
    QStringList histories;
    for (int n = 1; n <= 5; ++n)
        histories << root.filePath(QStringLiteral("instalator%1").arg(n));
    QList<QProcess *> publishers;
    for (qsizetype n = 0; n < histories.size(); ++n)
        publishers << startPublisher(histories[n], team, int(n) * EntriesEach, EntriesEach);
#ifdef Q_OS_UNIX
    // Killed once some of its entries are out: whatever it was writing then must not show.
    QVERIFY(QTest::qWaitFor([&] { return ModuleHistory(histories[0]).entryFileNames().size() >= 150; }, 120000));
    ::kill(pid_t(publishers[0]->processId()), SIGKILL);
#endif
    for (QProcess *publisher : publishers) {
        QVERIFY(publisher->waitForFinished(240000));
        delete publisher;
    }
#ifdef Q_OS_UNIX
    // At its next start it keeps the rest and sends everything that waits.
    const int keptBefore = int(ModuleHistory(histories[0]).entryFileNames().size());
    std::unique_ptr<QProcess> again(startPublisher(histories[0], team, keptBefore, EntriesEach - keptBefore));
    QVERIFY(again->waitForFinished(240000));
    QCOMPARE(again->exitCode(), 0);
#endif

    for (const QString &history : histories) {
        const QList<HistoryEntry> seen = everything(history, team);
        QSet<QByteArray> contents;
        for (const HistoryEntry &entry : seen) {
            const auto content = ModuleHistory::content(entry);
            QVERIFY2(content, qPrintable(entry.filePath));
            contents.insert(*content);
        }
        QCOMPARE(seen.size(), 5 * EntriesEach);
        QCOMPARE(contents.size(), 5 * EntriesEach);
    }
    // Nothing half written among the team's files.
    for (const QString &installation : QDir(team).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(QDir(team).filePath(installation));
        for (const QString &name : folder.entryList({QStringLiteral("*.wpis")}, QDir::Files))
            QVERIFY2(readHistoryEntryFile(folder.filePath(name)), qPrintable(name));
    }
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == QLatin1String("--publish"))
        return publish(app.arguments());
    TeamFolderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_team_folder.moc"
