/*
 * Checks the routines every file write goes through: writeFileAtomically replaces a regular file,
 * or the file a link points to, whole, and refuses device nodes, pipes, sockets and folders with a
 * reason, leaving them as they were. Each data row makes one kind of target with a Maker function,
 * either named directly or reached through a symbolic link. The write runs on a thread of its own,
 * so that one blocked on a pipe cannot hang the suite. Afterwards the test compares the reported
 * failure with whyNoFileToWrite, checks that the target and the link kept their types, and checks
 * that no leftover file stands beside them.
 */
#include "config/text_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmaro;

namespace {

// The refusal expected for every target that is neither a folder nor a regular file.
const QString NoRegularFile = QStringLiteral("to nie jest zwykły plik (potok, gniazdo albo urządzenie)");

// Makes what a name in the folder stands for; false when this system or
// user cannot make it.
using Maker = bool (*)(const QByteArray &path);

// Non-root users cannot make it, so the row is skipped for them.
bool makeDevice(const QByteArray &path)
{
    // The numbers of /dev/null: only root may make it.
    return ::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

bool makePipe(const QByteArray &path) { return ::mkfifo(path.constData(), 0600) == 0; }

// Binding a Unix socket to the path leaves a socket file there after the descriptor is closed.
bool makeSocket(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold a terminating zero, which the zero-initialised address supplies, so
    // a temporary path that long is refused and the row skipped.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(socket);
    return bound;
}

bool makeFolder(const QByteArray &path) { return ::mkdir(path.constData(), 0700) == 0; }

bool makeFile(const QByteArray &path)
{
    QFile file(QString::fromLocal8Bit(path));
    // The five bytes written let a replaced file be told apart by its new content.
    return file.open(QIODevice::WriteOnly) && file.write("old\r\n") == 5;
}

// The write on a thread of its own: one held by a pipe with no reader would
// hang the suite, so after a generous while a reader comes to let it go, and
// the test knows it was held.
FileWrite writeUnlessHeld(const QString &path, bool *held)
{
    // A packaged task hands the write's result back through the future, even though it runs on
    // another thread.
    std::packaged_task<FileWrite()> write([path] { return writeFileAtomically(path, "new\r\n"); });
    std::future<FileWrite> written = write.get_future();
    std::thread writer(std::move(write));
    *held = written.wait_for(std::chrono::minutes(1)) != std::future_status::ready;
    // Opening a FIFO for reading, without blocking, releases a writer that is waiting in its own
    // open; this is done only when the write is held.
    const int reader = *held ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK) : -1;
    // The reader stays open until the writer has finished, so the held write can complete.
    writer.join();
    if (reader >= 0)
        ::close(reader);
    return written.get();
}

mode_t typeOf(const QString &path)
{
    struct stat status {};
    // lstat reports the link itself rather than its target, and 0 stands for a name that does not
    // exist.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

} // namespace

// Lets a plain function pointer be a column of test data.
Q_DECLARE_METATYPE(Maker)

// Every file the program writes goes through one write: a regular file or a
// link to one is replaced whole, anything else is refused at once and stays.
class FileOutputTest : public QObject {
    Q_OBJECT
private slots:
    void onlyRegularFilesAreWritten_data();
    void onlyRegularFilesAreWritten();
    void failuresSayWhy();
};

void FileOutputTest::onlyRegularFilesAreWritten_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QString>("refusal");  // empty: written

    const struct {
        const char *name;
        Maker make;
        QString refusal;
    } targets[] = {
        {"device node", makeDevice, NoRegularFile},
        {"FIFO", makePipe, NoRegularFile},
        {"socket", makeSocket, NoRegularFile},
        {"folder", makeFolder, QStringLiteral("to folder")},
        {"regular file", makeFile, QString()},
    };
    // Each kind gives two rows, for example "FIFO" and "link to a FIFO": ten rows in all.
    for (const auto &target : targets) {
        QTest::newRow(target.name) << target.make << false << target.refusal;
        QTest::newRow(qPrintable(QStringLiteral("link to a %1").arg(QLatin1String(target.name))))
            << target.make << true << target.refusal;
    }
}

void FileOutputTest::onlyRegularFilesAreWritten()
{
    QFETCH(Maker, make);
    QFETCH(bool, throughLink);
    QFETCH(QString, refusal);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("cel"));
    // Skipped when the maker fails, as with a device node made by a user who is not root.
    if (!make(QFile::encodeName(target)))
        QSKIP("This user cannot make it here");
    // Recorded before the write, so an unchanged type afterwards shows the target was left as it
    // was.
    const mode_t type = typeOf(target);
    const QString link = folder.filePath(QStringLiteral("link"));
    // Only link rows make the link, so the check passes at once for the others.
    QVERIFY(!throughLink || QFile::link(target, link));
    const QString path = throughLink ? link : target;

    bool held = false;
    const FileWrite written = writeUnlessHeld(path, &held);
    QVERIFY2(!held, "held by a pipe with no reader");
    QCOMPARE(written.failure, refusal);
    // whyNoFileToWrite must give the same reason without writing; its empty optional for a regular
    // file becomes the empty string.
    QCOMPARE(whyNoFileToWrite(path).value_or(QString()), refusal);
    QCOMPARE(typeOf(target), type);
    // The link still exists as a link, so a write through it replaced its target rather than the
    // link itself.
    QCOMPARE(typeOf(link), throughLink ? S_IFLNK : 0);
    if (refusal.isEmpty()) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read through the target's own name, which shows the new content landed there.
        QCOMPARE(file.readAll(), QByteArray("new\r\n"));
    }
    // Nothing left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
             throughLink ? 2 : 1);
}

void FileOutputTest::failuresSayWhy()
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("brak/plik.ust"));
    // A write into a missing folder fails with a reason, and whyWriteWouldFail gives the same
    // reason without trying the write.
    QCOMPARE(writeFileAtomically(missing, "x").failure, QStringLiteral("nie ma takiego folderu"));
    QCOMPARE(whyWriteWouldFail(missing), std::optional<QString>(QStringLiteral("nie ma takiego folderu")));
    // A new file in an existing folder has no reason to fail.
    QCOMPARE(whyWriteWouldFail(folder.filePath(QStringLiteral("nowy.ust"))), std::nullopt);
    QCOMPARE(whyNotReadable(missing), QStringLiteral("nie ma takiego pliku"));
    QCOMPARE(whyNotReadable(folder.path()), QStringLiteral("to folder"));
    // The full message shows the path with native separators.
    QCOMPARE(writeFailure(missing, QStringLiteral("nie ma takiego folderu")),
             QStringLiteral("Nie można zapisać pliku %1: nie ma takiego folderu.").arg(QDir::toNativeSeparators(missing)));
}

QTEST_GUILESS_MAIN(FileOutputTest)
#include "tst_file_output.moc"
