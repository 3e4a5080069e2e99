/*
 * Tests AboutWindow's manual download and opening, and how it closes, against a loopback HTTP
 * server the test controls. init() makes a fresh temporary folder the current one and puts an old
 * manual and a setup.txt in it; cleanup() goes back to the previous folder before that folder is
 * removed. makeWindow() builds the window on that folder, replaces the document opener with one
 * that records paths and returns m_openerSucceeds, and keeps a raw pointer that messageBox() uses.
 * ManualServer can hold back its reply, so a test can look at the window during the download and
 * then release one of three answers.
 */
#include "windows/about_window.h"

#include "../e2e/disk_faults.h"
#include "support/core_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmaro;

namespace {

// A one-file HTTP server on loopback. It answers once the request is in, or
// only when released, so a test can look at the window while it waits.
class ManualServer : public QObject {
public:
    // File sends the body with its true length; NotFound sends a 404; CutShort promises twice the
    // body's length and then closes, so the download ends early.
    enum class Answer { File, NotFound, CutShort };

    ManualServer()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, &ManualServer::accept);
    }

    // Built from the port the system chose; the window adds the file's path.
    QString baseAddress() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QByteArray requestedPath() const { return m_path; }
    // A request counts only once the blank line ending its header has arrived.
    bool hasRequest() const { return !m_path.isEmpty(); }

    void setAnswer(Answer answer, const QByteArray &body = {})
    {
        m_answer = answer;
        m_body = body;
    }
    void holdAnswers() { m_held = true; }
    void release()
    {
        m_held = false;
        // With no complete request yet, readRequest() answers later because m_held is now false.
        if (m_client && hasRequest())
            answer();
    }

private:
    void accept()
    {
        // Only the latest connection is kept: each server serves one download.
        m_client = m_server.nextPendingConnection();
        connect(m_client, &QTcpSocket::readyRead, this, &ManualServer::readRequest);
    }

    void readRequest()
    {
        // The request may come in pieces, so it is gathered until the header ends.
        m_request += m_client->readAll();
        if (!m_request.contains("\r\n\r\n"))
            return;
        // The request line's second word is the path: "GET /instrukcja_mini.pdf HTTP/1.1" gives
        // "/instrukcja_mini.pdf".
        m_path = m_request.split(' ').value(1);
        if (!m_held)
            answer();
    }

    void answer()
    {
        switch (m_answer) {
        case Answer::File:
            m_client->write("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: "
                            + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
            break;
        case Answer::NotFound:
            m_client->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
            break;
        case Answer::CutShort:
            m_client->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size() * 2)
                            + "\r\nConnection: close\r\n\r\n" + m_body);
            break;
        }
        // With Connection: close, the disconnect marks the end of the body for the client; for
        // CutShort it comes before the promised length.
        m_client->disconnectFromHost();
    }

    QTcpServer m_server;
    QTcpSocket *m_client = nullptr;
    QByteArray m_request;
    QByteArray m_path;
    QByteArray m_body;
    Answer m_answer = Answer::File;
    bool m_held = false;
};

} // namespace

class AboutWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void downloadReplacesManualAndOpensIt();
    void failedDownloadKeepsOldManual_data();
    void failedDownloadKeepsOldManual();
    void manualThatCannotBeReplacedIsKept();
    void closingDuringDownloadLeavesNoTemporaryFile();
    void openFailureIsReported_data();
    void openFailureIsReported();
    void closesOnClickOrTypedCharacter_data();
    void closesOnClickOrTypedCharacter();
    void hasNoTitleBar();
    void installedProgramKeepsTheDownloadForTheUser();

private:
    // Desktop leaves the window's own opener in place.
    enum class Opener { Recording, Desktop };
    // By default the program lives in the test's folder beside a setup.txt
    // it can write, so the manual there is both shipped and replaced.
    std::unique_ptr<AboutWindow> makeWindow(const QString &baseAddress, Opener opener = Opener::Recording,
                                            const QString &programFolder = {});
    QMessageBox *messageBox() const;

    // A new folder for each test function; reset() in cleanup() removes it after the current
    // folder has been moved away from it.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_previousFolder;
    QStringList m_opened;
    bool m_openerSucceeds = true;
    AboutWindow *m_window = nullptr;
};

void AboutWindowTest::init()
{
    m_previousFolder = QDir::currentPath();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // The window works in the current folder, so the tests name the manual and temporary file by
    // bare names.
    QVERIFY(QDir::setCurrent(m_folder->path()));
    QVERIFY(writeFileBytes(QLatin1String(AboutWindow::ManualFileName), "old manual"));
    QVERIFY(writeFileBytes(QStringLiteral("setup.txt"), "1\r\n31\r\n\"\"\r\n"));
    m_opened.clear();
    m_openerSucceeds = true;
}

void AboutWindowTest::cleanup()
{
    // Leaves the folder before it is removed.
    QDir::setCurrent(m_previousFolder);
    m_folder.reset();
}

std::unique_ptr<AboutWindow> AboutWindowTest::makeWindow(const QString &baseAddress, Opener opener,
                                                         const QString &programFolder)
{
    // An empty programFolder means the test's folder, where the manual and a writable setup.txt
    // lie.
    const FileLocations files(programFolder.isEmpty() ? m_folder->path() : programFolder);
    auto window = std::make_unique<AboutWindow>(baseAddress, files);
    if (opener == Opener::Recording) {
        // m_openerSucceeds is read at each call, so a test may change it after makeWindow(), as
        // openFailureIsReported does.
        window->setDocumentOpener([this](const QString &path) {
            m_opened.append(path);
            return m_openerSucceeds;
        });
    }
    window->show();
    // The test keeps ownership; this pointer only serves messageBox().
    m_window = window.get();
    return window;
}

QMessageBox *AboutWindowTest::messageBox() const
{
    // Finds message boxes only if they are children of the window.
    return m_window->findChild<QMessageBox *>();
}

void AboutWindowTest::downloadReplacesManualAndOpensIt()
{
    ManualServer server;
    server.setAnswer(ManualServer::Answer::File, "%PDF-1.4 new manual");
    // Holding the answer lets the test look at the window while the download is pending.
    server.holdAnswers();
    auto window = makeWindow(server.baseAddress());

    window->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
    QTRY_VERIFY(server.hasRequest());
    // While the server keeps the answer back the window still runs.
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("Label5"))->text(),
             QStringLiteral("Proszę czekać... Trwa pobieranie."));
    // The old manual stays until the whole new file has arrived.
    QCOMPARE(readFileBytes(QLatin1String(AboutWindow::ManualFileName)), QByteArray("old manual"));

    server.release();
    QTRY_COMPARE(m_opened.size(), 1);
    QCOMPARE(server.requestedPath(), QByteArray("/instrukcja_mini.pdf"));
    // The opener gets an absolute path, not the bare file name.
    QCOMPARE(m_opened.first(), QDir::current().absoluteFilePath(QLatin1String(AboutWindow::ManualFileName)));
    QCOMPARE(readFileBytes(QLatin1String(AboutWindow::ManualFileName)), QByteArray("%PDF-1.4 new manual"));
    // The temporary file is gone once it has taken the manual's place.
    QVERIFY(!QFile::exists(QLatin1String(AboutWindow::TemporaryFileName)));
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("Label5"))->text().isEmpty());
    QVERIFY(!messageBox());
}

void AboutWindowTest::failedDownloadKeepsOldManual_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    // Every network failure gets the same message.
    const QString connection = QStringLiteral("Pobieranie nie popwiodło się! Sprawdź połączenie z internetem.");
    QTest::newRow("not found") << QStringLiteral("404") << connection;
    QTest::newRow("cut short") << QStringLiteral("short") << connection;
    QTest::newRow("connection refused") << QStringLiteral("refused") << connection;
    // The shipped setup.txt holds no address unless the build was given one.
    const QString noAddress = QStringLiteral(
        "Nie ustawiono adresu, z którego pobierana jest instrukcja (trzeci wiersz pliku setup.txt).");
    QTest::newRow("no address") << QStringLiteral("empty") << noAddress;
    QTest::newRow("blank address") << QStringLiteral("blank") << noAddress;
}

void AboutWindowTest::failedDownloadKeepsOldManual()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    ManualServer server;
    // Rows other than 404 take CutShort; refused, empty and blank never reach this server.
    server.setAnswer(failure == u"404" ? ManualServer::Answer::NotFound : ManualServer::Answer::CutShort,
                     "%PDF-1.4 half");
    QString address = server.baseAddress();
    if (failure == u"refused") {
        // Listens only to get a free port. The server goes at the end of the block, so the
        // window's connection to that port is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        address = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    } else if (failure == u"empty") {
        address.clear();
    } else if (failure == u"blank") {
        address = QStringLiteral("  ");
    }
    auto window = makeWindow(address);

    window->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
    // QTRY_VERIFY because the failure arrives later, through the event loop.
    QTRY_VERIFY(messageBox());
    QCOMPARE(messageBox()->windowTitle(), QStringLiteral("Błąd"));
    QCOMPARE(messageBox()->text(), message);
    QCOMPARE(messageBox()->icon(), QMessageBox::Warning);
    QCOMPARE(readFileBytes(QLatin1String(AboutWindow::ManualFileName)), QByteArray("old manual"));
    QVERIFY(!QFile::exists(QLatin1String(AboutWindow::TemporaryFileName)));
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("Label5"))->text().isEmpty());
    QVERIFY(m_opened.isEmpty());
}

// The whole file arrives, but the folder of the manual has become
// read-only meanwhile: the new manual cannot take the old one's place.
void AboutWindowTest::manualThatCannotBeReplacedIsKept()
{
    ManualServer server;
    server.setAnswer(ManualServer::Answer::File, "%PDF-1.4 new manual");
    server.holdAnswers();
    auto window = makeWindow(server.baseAddress());
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("Command2")), Qt::LeftButton);
    QTRY_VERIFY(server.hasRequest());
    {
        // Read-only only across the file's arrival and the failed replacement; after the block the
        // test folder can be read and removed again.
        faults::ReadOnlyFolder readOnly(m_folder->path());
        server.release();
        QTRY_VERIFY(messageBox());
    }

    QCOMPARE(messageBox()->windowTitle(), QStringLiteral("Błąd"));
    QCOMPARE(messageBox()->text(), QStringLiteral("Pobieranie nie popwiodło się! Sprawdź połączenie z internetem."));
    QCOMPARE(readFileBytes(QLatin1String(AboutWindow::ManualFileName)), QByteArray("old manual"));
    QVERIFY(m_opened.isEmpty());
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("Label5"))->text().isEmpty());
}

void AboutWindowTest::closingDuringDownloadLeavesNoTemporaryFile()
{
    ManualServer server;
    server.holdAnswers();
    auto window = makeWindow(server.baseAddress());
    window->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
    QTRY_VERIFY(server.hasRequest());
    // The temporary file is there while the answer is held, so the window has created it before
    // any data comes.
    QVERIFY(QFile::exists(QLatin1String(AboutWindow::TemporaryFileName)));

    // Destroying the window during the download must take the temporary file with it.
    window.reset();
    QVERIFY(!QFile::exists(QLatin1String(AboutWindow::TemporaryFileName)));
    QCOMPARE(readFileBytes(QLatin1String(AboutWindow::ManualFileName)), QByteArray("old manual"));
}

void AboutWindowTest::openFailureIsReported_data()
{
    QTest::addColumn<bool>("desktopOpener");
    QTest::addColumn<bool>("manualPresent");
    QTest::newRow("no manual, desktop opener") << true << false;
    QTest::newRow("viewer fails") << false << true;
}

void AboutWindowTest::openFailureIsReported()
{
    QFETCH(bool, desktopOpener);
    QFETCH(bool, manualPresent);
    if (!manualPresent)
        QVERIFY(QFile::remove(QLatin1String(AboutWindow::ManualFileName)));
    // No address is needed: Command1 only opens. With the desktop opener, the missing manual is
    // what makes the open fail.
    auto window = makeWindow(QString(), desktopOpener ? Opener::Desktop : Opener::Recording);
    m_openerSucceeds = false;

    window->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    // A plain QVERIFY: the error box must already exist when click() returns.
    QVERIFY(messageBox());
    QCOMPARE(messageBox()->windowTitle(), QStringLiteral("Velmaro"));
    QCOMPARE(messageBox()->text(), QStringLiteral("Błąd przy otwieraniu pliku!"));
    QCOMPARE(messageBox()->icon(), QMessageBox::Warning);
    // A failed open leaves the window shown.
    QVERIFY(window->isVisible());
}

void AboutWindowTest::closesOnClickOrTypedCharacter_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("closes");
    QTest::newRow("letter") << QStringLiteral("key:a") << true;
    QTest::newRow("digit") << QStringLiteral("key:7") << true;
    QTest::newRow("arrow key") << QStringLiteral("key:left") << false;
    QTest::newRow("click on the logo") << QStringLiteral("click:Picture1") << true;
    QTest::newRow("click on the frame") << QStringLiteral("click:Frame1") << true;
    QTest::newRow("click on a button") << QStringLiteral("click:Command1") << false;
    QTest::newRow("click on the product name") << QStringLiteral("click:Label1") << false;
    QTest::newRow("click on the address") << QStringLiteral("click:Label2") << false;
}

void AboutWindowTest::closesOnClickOrTypedCharacter()
{
    QFETCH(QString, action);
    QFETCH(bool, closes);
    auto window = makeWindow(QString());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // "key:left" gives "left" and "click:Picture1" gives "Picture1".
    const QString what = action.section(u':', 1);
    if (action.startsWith(u"key:")) {
        // Left types no character, so it goes as a key code; the others are typed as text.
        if (what == u"left")
            QTest::keyClick(window.get(), Qt::Key_Left);
        else
            QTest::keyClicks(window.get(), what);
    } else {
        // The widget is found by object name and clicked near its top-left corner.
        QTest::mouseClick(window->findChild<QWidget *>(what), Qt::LeftButton, {}, QPoint(3, 3));
    }
    // A closed window is one that is no longer visible.
    QCOMPARE(window->isVisible(), !closes);
}

void AboutWindowTest::hasNoTitleBar()
{
    auto window = makeWindow(QString());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Named all the same where the system lists windows, instead of by the program's file.
    QCOMPARE(window->windowTitle(), QStringLiteral("O programie"));
    QVERIFY(!(window->windowFlags() & Qt::WindowTitleHint));
    // Without a title hint, yet not frameless: the window keeps its frame.
    QVERIFY(!(window->windowFlags() & Qt::FramelessWindowHint));
}

// An installed program cannot write beside itself: the shipped manual stays
// as it is, the download goes to the user's data folder and is opened from
// then on.
void AboutWindowTest::installedProgramKeepsTheDownloadForTheUser()
{
    const QDir root(m_folder->path());
    // An installed layout: the program in usr/bin and the manual in usr/share/velmaro, with no
    // setup.txt beside the program.
    QVERIFY(root.mkpath(QStringLiteral("usr/bin")) && root.mkpath(QStringLiteral("usr/share/velmaro")));
    const QString shipped = root.filePath(QStringLiteral("usr/share/velmaro/instrukcja_mini.pdf"));
    QVERIFY(writeFileBytes(shipped, "%PDF-1.4 shipped manual"));
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    // Sends the user's data folder into the test folder so that the download lands where the test
    // can read it.
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("home/data")).toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", previousDataHome); });
    const QString downloaded = root.filePath(QStringLiteral("home/data/velmaro/instrukcja_mini.pdf"));

    ManualServer server;
    server.setAnswer(ManualServer::Answer::File, "%PDF-1.4 new manual");
    auto window = makeWindow(server.baseAddress(), Opener::Recording, root.filePath(QStringLiteral("usr/bin")));
    auto *openButton = window->findChild<QPushButton *>(QStringLiteral("Command1"));
    QTest::mouseClick(openButton, Qt::LeftButton);
    // Before any download, the shipped manual is the one opened.
    QCOMPARE(m_opened, QStringList{shipped});

    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("Command2")), Qt::LeftButton);
    QTRY_COMPARE(m_opened.size(), 2);
    QCOMPARE(m_opened.last(), downloaded);
    QCOMPARE(readFileBytes(downloaded), QByteArray("%PDF-1.4 new manual"));
    QCOMPARE(readFileBytes(shipped), QByteArray("%PDF-1.4 shipped manual"));
    // No temporary file is left in the data folder.
    QVERIFY(!QFile::exists(QFileInfo(downloaded).dir().filePath(QLatin1String(AboutWindow::TemporaryFileName))));

    // Once downloaded, the user's copy is opened instead of the shipped one.
    QTest::mouseClick(openButton, Qt::LeftButton);
    QCOMPARE(m_opened.last(), downloaded);
    QVERIFY(!messageBox());
}

// QTEST_MAIN creates the application object that the widgets need and runs every private slot as a
// test.
QTEST_MAIN(AboutWindowTest)
#include "tst_about_window.moc"
