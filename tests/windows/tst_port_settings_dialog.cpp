/*
 * Drives the port settings dialog and the main window's use of it against pseudo-terminals and
 * emulated modules, never against real serial hardware. Each case first fixes which port numbers
 * lead to an openable device, either with PresentPorts or with an Emulator. It then opens the
 * dialog, directly or through MainWindow::openPortSettings, and waits for scanFinished. Next it
 * drives the combo "Combo1" and the button "Command1", waiting for testFinished because the port
 * is tried on another thread. init gives every case a fresh temporary setup.txt holding OldSetup,
 * and cases compare that file's bytes afterwards to tell whether a choice was kept.
 */
#include "windows/port_settings_dialog.h"

#include "app/main_window.h"
#include "operations/module_session.h"
#include "line/port_names.h"
#include "support/core_texts.h"
#include "support/emulator.h"
#include "support/ports_folder.h"
#include "support/user_input.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <stdlib.h>
#include <unistd.h>

using namespace velmaro;

namespace {

// An upper bound only: how long a loaded machine may take.
constexpr int GenerousMs = 60000;

// Three CRLF-ended lines that agree with m_current: port 7, scale 31 and the quoted manual
// address. Failed cases compare the file with it byte for byte. Successful ones expect only the
// first line to change.
const QByteArray OldSetup = "7\r\n31\r\n\"http://127.0.0.1:8080\"\r\n";

// Ports that exist as pseudo-terminals linked into a private ports folder;
// every other number is linked to nothing, so the machine's own serial
// ports stay out of the test.
class PresentPorts {
public:
    // Covers every number from FirstPortNumber to LastTablePortNumber, so no number can fall
    // through to a device of the machine. With present {1, 3}, numbers 1 and 3 link to fresh
    // pseudo-terminal slaves and 2 links to "<folder>/absent2", which is never created. A terminal
    // that cannot be opened yields an empty target, so its link and the QVERIFY fail.
    explicit PresentPorts(const QList<int> &present)
    {
        for (int number = FirstPortNumber; number <= LastTablePortNumber; ++number) {
            QString target = m_folder.path() + QStringLiteral("/absent%1").arg(number);
            if (present.contains(number))
                target = openTerminal();
            QVERIFY(QFile::link(target, m_folder.linkPath(number)));
        }
    }
    // Closes every master kept by openTerminal so the pseudo-terminals end with the case that made
    // them.
    ~PresentPorts()
    {
        for (int master : m_masters)
            ::close(master);
    }

private:
    // O_NOCTTY keeps the master from becoming the test's controlling terminal. grantpt and
    // unlockpt are needed before anyone can open the slave that ptsname names. The master is kept
    // open in m_masters for as long as the slave must stay usable.
    QString openTerminal()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return {};
        m_masters.append(master);
        return QString::fromLocal8Bit(::ptsname(master));
    }

    // Holds the link for each number; members are destroyed only after the destructor body has
    // closed the masters.
    PortsFolder m_folder;
    QList<int> m_masters;
};

// The numbers of the ports listed.
QStringList listedPorts(const QComboBox *list)
{
    // Reads item data, not the visible label, so lists compare as bare numbers such as "3"
    // whatever text listLabel gives the item.
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->itemData(i).toString());
    return items;
}

QString listLabel(int number)
{
    // The visible text of a listed item, e.g. "COM3 — " then portDevicePath(3); used to pick items
    // by label and to check currentText after a pick.
    return QStringLiteral("COM%1 — %2").arg(number).arg(portDevicePath(number));
}

} // namespace

// Every private slot is one case; init and cleanup run around each one, so the folder, setup path
// and dialog are new for every case.
class PortSettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scanListsPortsTheSystemHas_data();
    void scanListsPortsTheSystemHas();
    void okTestsPortAndWritesSetupFile();
    void failedTestChangesNothing_data();
    void failedTestChangesNothing();
    void unwritableSetupFileKeepsDialogOpen();
    void mainWindowUsesTheChosenPort_data();
    void mainWindowUsesTheChosenPort();
    void describesTheChosenDevice();
    void namesTheGroupOfADeniedDevice();
    void findModuleChoosesItsPortAndOkKeepsIt();
    void listFollowsAdaptersPluggedInAndOut();
    void mainWindowNoticesThePortGoingAndComing();

private:
    // Opens the dialog and waits for its scan.
    void openDialog(const QString &setupPath);
    // Null while no message box has been parented to the dialog, which is how the success cases
    // assert that no error appeared.
    QMessageBox *messageBox() const { return m_dialog->findChild<QMessageBox *>(); }
    QComboBox *portList() const { return m_dialog->findChild<QComboBox *>(QStringLiteral("Combo1")); }
    void choose(const QString &text);

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_setupPath;
    // The values the dialog opens with; they match OldSetup, so a written file can be compared
    // with the old one line for line.
    SetupValues m_current{7, 31, QStringLiteral("http://127.0.0.1:8080")};
    // Owned here so cleanup can destroy the dialog before the folder holding the setup file it was
    // given.
    std::unique_ptr<PortSettingsDialog> m_dialog;
};

void PortSettingsDialogTest::init()
{
    // A writable setup.txt beside the program is the one the main window uses.
    m_folder = std::make_unique<QTemporaryDir>();
    // The dialog and the main window both get this path, so every case reads and writes only
    // inside the temporary folder.
    m_setupPath = m_folder->filePath(QStringLiteral("setup.txt"));
    QVERIFY(writeFileBytes(m_setupPath, OldSetup));
}

void PortSettingsDialogTest::cleanup()
{
    // The dialog goes before the folder it may still write into.
    m_dialog.reset();
    m_folder.reset();
}

void PortSettingsDialogTest::openDialog(const QString &setupPath)
{
    // The spy is created before open() so a scan that ends while open() runs is still recorded.
    m_dialog = std::make_unique<PortSettingsDialog>(m_current, setupPath);
    QSignalSpy scanned(m_dialog.get(), &PortSettingsDialog::scanFinished);
    m_dialog->open();
    QVERIFY(scanned.wait(GenerousMs));
}

void PortSettingsDialogTest::choose(const QString &text)
{
    // Sets the edit text rather than a list item, so any string, invalid ones included, reaches
    // the port test.
    portList()->setEditText(text);
    QSignalSpy tested(m_dialog.get(), &PortSettingsDialog::testFinished);
    // The spy exists before the click, and the check below accepts either an answer already
    // recorded during the click or one that arrives later.
    m_dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    // The port is tried on a thread of its own; the answer comes as an event.
    QVERIFY(!tested.isEmpty() || tested.wait(GenerousMs));
}

void PortSettingsDialogTest::scanListsPortsTheSystemHas_data()
{
    // Present numbers are given out of order to show the list comes out sorted: {3, 1} lists as
    // "1", "3", and no present ports list nothing.
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("1 and 3") << QList<int>{3, 1} << QStringList{"1", "3"};
    QTest::newRow("10 to 16") << QList<int>{16, 10, 12} << QStringList{"10", "12", "16"};
    QTest::newRow("none") << QList<int>{} << QStringList{};
}

void PortSettingsDialogTest::scanListsPortsTheSystemHas()
{
    QFETCH(QList<int>, present);
    QFETCH(QStringList, listed);
    PresentPorts ports(present);

    // A dialog of its own rather than openDialog, so the window can be inspected while the scan
    // still runs.
    PortSettingsDialog dialog(m_current, m_setupPath);
    dialog.open();
    // Checked right after open(), so the scan must not complete inside open() itself; the scanning
    // title shows and OK stays disabled until it ends.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Port-skanowanie..."));
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("Command1"))->isEnabled());

    // Polls with QTRY's default timeout until the title turns to the settled one.
    QTRY_COMPARE(dialog.windowTitle(), QStringLiteral("Ustawienia portu"));
    const auto *list = dialog.findChild<QComboBox *>(QStringLiteral("Combo1"));
    QCOMPARE(listedPorts(list), listed);
    // The port in use shows even when the scan did not find it.
    QCOMPARE(list->currentText(), QStringLiteral("7"));
    QVERIFY(list->isEnabled());
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("Command1"))->isEnabled());
}

void PortSettingsDialogTest::okTestsPortAndWritesSetupFile()
{
    PresentPorts ports({1, 3});
    openDialog(m_setupPath);
    QSignalSpy chosen(m_dialog.get(), &PortSettingsDialog::portChosen);

    // Port 3 is a live pseudo-terminal, so the test passes. The dialog accepts and hides, emits
    // portChosen once with 3 and the other values of m_current untouched, and rewrites only the
    // first line of the file.
    choose(QStringLiteral("3"));
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(chosen.size(), 1);
    // The first emission, then its first argument, the SetupValues.
    const auto values = chosen.first().first().value<SetupValues>();
    QCOMPARE(values.portNumber, quint8(3));
    QCOMPARE(values.signalScale, quint8(31));
    QCOMPARE(values.manualBaseAddress, QStringLiteral("http://127.0.0.1:8080"));
    QCOMPARE(readFileBytes(m_setupPath), QByteArray("3\r\n31\r\n\"http://127.0.0.1:8080\"\r\n"));
    QVERIFY(!messageBox());
}

void PortSettingsDialogTest::failedTestChangesNothing_data()
{
    // Every row must fail the port test. 2 links to nothing and 3 is held open by another
    // QSerialPort. 0 and 259 lie outside the range the dialog accepts, and "abc" is not a number.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("holdPort");
    QTest::newRow("missing port") << QStringLiteral("2") << false;
    QTest::newRow("busy port") << QStringLiteral("3") << true;
    QTest::newRow("port 0") << QStringLiteral("0") << false;
    QTest::newRow("not a number") << QStringLiteral("abc") << false;
    QTest::newRow("above 255") << QStringLiteral("259") << false;
}

void PortSettingsDialogTest::failedTestChangesNothing()
{
    QFETCH(QString, chosen);
    QFETCH(bool, holdPort);
    PresentPorts ports({1, 3});
    // Opened before the dialog and kept for the whole case, so in the busy row the dialog finds
    // port 3 taken.
    QSerialPort otherProgram(portDevicePath(3));
    if (holdPort)
        QVERIFY(otherProgram.open(QIODevice::ReadWrite));
    openDialog(m_setupPath);
    QSignalSpy chosenSpy(m_dialog.get(), &PortSettingsDialog::portChosen);

    choose(chosen);
    QVERIFY(messageBox());
    QCOMPARE(messageBox()->windowTitle(), QStringLiteral("Błąd"));
    QCOMPARE(messageBox()->text(), QStringLiteral("Port zajęty lub nie występuje w systemie!"));
    QCOMPARE(messageBox()->icon(), QMessageBox::Critical);
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(chosenSpy.size(), 0);
    // Matching OldSetup byte for byte proves that no line, line end included, was rewritten.
    QCOMPARE(readFileBytes(m_setupPath), OldSetup);
}

void PortSettingsDialogTest::unwritableSetupFileKeepsDialogOpen()
{
    PresentPorts ports({3});
    // The folder in this path does not exist, so saving fails after the port itself tested well;
    // the dialog then shows the same error as for a failed port and stays open.
    openDialog(m_folder->filePath(QStringLiteral("no such folder/setup.txt")));
    QSignalSpy chosen(m_dialog.get(), &PortSettingsDialog::portChosen);

    choose(QStringLiteral("3"));
    QVERIFY(messageBox());
    QCOMPARE(messageBox()->text(), QStringLiteral("Port zajęty lub nie występuje w systemie!"));
    QVERIFY(m_dialog->isVisible());
    // The port itself works, so it is the one in use even though it is not kept.
    QCOMPARE(chosen.size(), 1);
}

void PortSettingsDialogTest::mainWindowUsesTheChosenPort_data()
{
    // Line-end styles the main window must read from setup.txt; each row rewrites OldSetup with
    // its ending before the window reads the file.
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF, as edited on Linux") << QByteArray("\n");
    QTest::newRow("lone CR") << QByteArray("\r");
}

// The port picked from the list with the mouse; what "setup.txt" held
// besides the port number is written back whatever its line ends were.
void PortSettingsDialogTest::mainWindowUsesTheChosenPort()
{
    QFETCH(QByteArray, lineEnd);
    // A copy, since replace() changes the array in place and OldSetup is const.
    QVERIFY(writeFileBytes(m_setupPath, QByteArray(OldSetup).replace("\r\n", lineEnd)));
    PresentPorts ports({1, 3});
    // The window reads setup.txt from the folder given here; the scale check proves the file was
    // parsed whatever its line ends.
    MainWindow main{FileLocations(m_folder->path())};
    QCOMPARE(main.setup().signalScale, quint8(31));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.openPortSettings();
    auto *dialog = main.findChild<PortSettingsDialog *>(QStringLiteral("Form2"));
    QVERIFY(dialog && dialog->isModal());
    QVERIFY(QSignalSpy(dialog, &PortSettingsDialog::scanFinished).wait(GenerousMs));

    // Picked by visible label, so currentText is the full label rather than "3", and the dialog
    // must still resolve it to port 3.
    QVERIFY(pickListItem(dialog->findChild<QComboBox *>(QStringLiteral("Combo1")), listLabel(3)));
    QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("Combo1"))->currentText(), listLabel(3));
    QSignalSpy tested(dialog, &PortSettingsDialog::testFinished);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
    // A wait rather than a look at the spy: after a mouse click the answer comes later from the
    // port's thread.
    QVERIFY(tested.wait(GenerousMs));
    QCOMPARE(main.findChild<QStatusBar *>(QStringLiteral("Status1"))->currentMessage(), QStringLiteral("Port COM: 3"));
    QCOMPARE(main.session().portNumber(), 3);
    QCOMPARE(main.setup().portNumber, quint8(3));
    // Rewritten with CRLF ends whichever ending the file had before.
    QCOMPARE(readFileBytes(m_setupPath), QByteArray("3\r\n31\r\n\"http://127.0.0.1:8080\"\r\n"));
}

void PortSettingsDialogTest::describesTheChosenDevice()
{
    PresentPorts ports({3});
    openDialog(m_setupPath);
    const auto *info = m_dialog->findChild<QLabel *>(QStringLiteral("deviceInfo"));

    // Edit text is interpreted as typed. "3" and "COM3" both describe port 3's device, "2" names
    // an absent device, and "256" gets a range message instead of any device.
    portList()->setEditText(QStringLiteral("3"));
    QCOMPARE(info->text(), QStringLiteral("Urządzenie: ") + portDevicePath(3));
    portList()->setEditText(QStringLiteral("2"));
    QVERIFY(info->text().startsWith(QStringLiteral("Urządzenie: ") + portDevicePath(2)));
    QVERIFY(info->text().endsWith(QStringLiteral("(nie występuje w systemie)")));
    portList()->setEditText(QStringLiteral("COM3"));
    QCOMPARE(info->text(), QStringLiteral("Urządzenie: ") + portDevicePath(3));
    portList()->setEditText(QStringLiteral("256"));
    QCOMPARE(info->text(), QStringLiteral("Wybierz port od 1 do 255."));
}

void PortSettingsDialogTest::namesTheGroupOfADeniedDevice()
{
    // root is not stopped by file permissions, so a file without permissions would open and no
    // denial could be seen.
    if (::geteuid() == 0)
        QSKIP("root may open every device");
    PortsFolder folder;
    const QString device = m_folder->filePath(QStringLiteral("ttyDenied"));
    {
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // All permissions removed: the device exists but cannot be opened, which the label must report
    // differently from an absent one.
    QVERIFY(QFile::setPermissions(device, QFileDevice::Permissions()));
    QVERIFY(QFile::link(device, folder.linkPath(4)));

    openDialog(m_setupPath);
    portList()->setEditText(QStringLiteral("4"));
    const QString info = m_dialog->findChild<QLabel *>(QStringLiteral("deviceInfo"))->text();
    QVERIFY2(info.contains(QStringLiteral("Brak uprawnień")), qPrintable(info));
    // The group is taken from QFileInfo, so the expected text matches whatever group the file was
    // created with.
    QVERIFY2(info.contains(QStringLiteral("„%1”").arg(QFileInfo(device).group())), qPrintable(info));
    QVERIFY(m_dialog->findChild<QLabel *>(QStringLiteral("accessNote"))->text().contains(QStringLiteral("4")));
}

// The installer does not know the port: "Znajdź moduł" finds the one a
// module answers on (here above 16) and "OK" keeps it.
void PortSettingsDialogTest::findModuleChoosesItsPortAndOkKeepsIt()
{
    PresentPorts ports({1, 3});
    // An emulated module on port 20; the scan lists it after the pseudo-terminals 1 and 3 in
    // numeric order.
    Emulator module(20);
    QVERIFY(module.start());
    MainWindow main{FileLocations(m_folder->path())};
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.openPortSettings();
    auto *dialog = main.findChild<PortSettingsDialog *>(QStringLiteral("Form2"));
    QVERIFY(QSignalSpy(dialog, &PortSettingsDialog::scanFinished).wait(GenerousMs));
    auto *list = dialog->findChild<QComboBox *>(QStringLiteral("Combo1"));
    QCOMPARE(listedPorts(list), (QStringList{"1", "3", "20"}));
    // Opened on the port choice, Enter meaning OK.
    QVERIFY(list->hasFocus());
    QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->isDefault());

    // Laid out as the window shows it once the list is in: the report within its frame.
    const auto *report = dialog->findChild<QLabel *>(QStringLiteral("searchReport"));
    QTRY_VERIFY(report->parentWidget()->rect().contains(report->geometry()));

    // From the keyboard, Alt+Z then Enter, as the test under Wine does it.
    // The title says when the search runs; the window keeps its size, so
    // "Anuluj" stays under the cursor.
    const auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("Command2"));
    // Recorded before the search so the checks after it prove that neither the dialog's size nor
    // Cancel's place changed.
    const QRect cancelPlace(cancel->mapTo(dialog, QPoint()), cancel->size());
    const QSize size = dialog->size();
    QSignalSpy titles(dialog, &QWidget::windowTitleChanged);
    QSignalSpy searched(dialog, &PortSettingsDialog::searchFinished);
    // Alt+Z triggers the find button through its mnemonic; searchFinished marks the end of the
    // whole search.
    QTest::keyClick(dialog, Qt::Key_Z, Qt::AltModifier);
    QVERIFY(searched.wait(GenerousMs));
    // Exactly two title changes: the searching title when the search starts and the settled one
    // when it ends.
    QCOMPARE(titles, (QList<QVariantList>{{QStringLiteral("Port-szukanie...")}, {QStringLiteral("Ustawienia portu")}}));
    QCOMPARE(dialog->size(), size);
    QCOMPARE(QRect(cancel->mapTo(dialog, QPoint()), cancel->size()), cancelPlace);
    QCOMPARE(list->currentText(), listLabel(20));
    // Port 1 has a terminal but no module behind it, so the report records it as unanswered before
    // ending on COM20.
    QVERIFY2(report->text().contains(QStringLiteral("COM1 (%1): brak odpowiedzi").arg(portDevicePath(1))),
             qPrintable(report->text()));
    QVERIFY2(report->text().endsWith(QStringLiteral("Moduł znaleziony na porcie COM20.")), qPrintable(report->text()));

    auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("Command1"));
    // After a successful search focus is on OK, so Return accepts the port found.
    QVERIFY(ok->hasFocus());
    QSignalSpy tested(dialog, &PortSettingsDialog::testFinished);
    QTest::keyClick(ok, Qt::Key_Return);
    QVERIFY(tested.wait(GenerousMs));
    QCOMPARE(main.findChild<QStatusBar *>(QStringLiteral("Status1"))->currentMessage(), QStringLiteral("Port COM: 20"));
    QCOMPARE(readFileBytes(m_setupPath), QByteArray("20\r\n31\r\n\"http://127.0.0.1:8080\"\r\n"));
    module.stop();
    // Only the search's single "U" reached the module; testing port 20 for OK sent it no command.
    QCOMPARE(module.receivedCommands(), QList<QByteArray>{"U"});
}

void PortSettingsDialogTest::listFollowsAdaptersPluggedInAndOut()
{
    PresentPorts ports({3});
    openDialog(m_setupPath);
    // openDialog already waited for the scan, so the list holds exactly the one present port.
    QCOMPARE(listedPorts(portList()), QStringList{"3"});

    auto adapter = std::make_unique<Emulator>(25);
    QVERIFY(adapter->start());
    // No reopening: the list must take in the emulated adapter's port while the dialog stays open.
    QTRY_COMPARE_WITH_TIMEOUT(listedPorts(portList()), (QStringList{"3", "25"}), GenerousMs);
    // Destroying the emulator removes its port, and the list must drop it again.
    adapter.reset();
    QTRY_COMPARE_WITH_TIMEOUT(listedPorts(portList()), QStringList{"3"}, GenerousMs);
    // What the user typed survives the list changing under it.
    QCOMPARE(portList()->currentText(), QStringLiteral("7"));

    // A port picked from the list keeps no device that has gone.
    adapter = std::make_unique<Emulator>(25);
    QVERIFY(adapter->start());
    QTRY_COMPARE_WITH_TIMEOUT(listedPorts(portList()), (QStringList{"3", "25"}), 5000);
    QVERIFY(pickListItem(portList(), listLabel(25)));
    const QString gone = portDevicePath(25);
    adapter.reset();
    QTRY_COMPARE_WITH_TIMEOUT(listedPorts(portList()), QStringList{"3"}, 5000);
    // Once the picked adapter has gone, the edit keeps the bare number, and the device line no
    // longer names the path that has gone.
    QCOMPARE(portList()->currentText(), QStringLiteral("25"));
    QVERIFY(!m_dialog->findChild<QLabel *>(QStringLiteral("deviceInfo"))->text().contains(gone));
}

// The chosen adapter pulled out and plugged in again: the main window says so.
void PortSettingsDialogTest::mainWindowNoticesThePortGoingAndComing()
{
    // No pseudo-terminals here; only the emulator's port 25 exists.
    PortsFolder ports;
    MainWindow main{FileLocations(m_folder->path())};
    auto adapter = std::make_unique<Emulator>(25);
    QVERIFY(adapter->start());
    // The port is set directly, without the dialog; the window then watches port 25 and reports it
    // going and coming back in "Label25".
    main.setSetup({25, 31, QString()});
    const auto *status = main.findChild<QLabel *>(QStringLiteral("Label25"));

    adapter.reset();
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Port COM25 odłączony!"), GenerousMs);
    adapter = std::make_unique<Emulator>(25);
    QVERIFY(adapter->start());
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Port COM25 znowu podłączony."), GenerousMs);
    QCOMPARE(main.findChild<QStatusBar *>(QStringLiteral("Status1"))->currentMessage(), QStringLiteral("Port COM: 25"));
    // Another port chosen: what was said of COM25 does not stay beside it.
    main.setSetup({8, 31, QString()});
    // Choosing port 8 empties the label at once, without a wait.
    QCOMPARE(status->text(), QString());
    QCOMPARE(main.findChild<QStatusBar *>(QStringLiteral("Status1"))->currentMessage(), QStringLiteral("Port COM: 8"));
}

// Builds the application object the widgets need and runs each private slot as a test case.
QTEST_MAIN(PortSettingsDialogTest)
#include "tst_port_settings_dialog.moc"
