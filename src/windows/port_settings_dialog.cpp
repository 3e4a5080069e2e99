/*
 * Lets the user pick the serial port that reaches the module, test it and save it to the setup
 * file. Showing the dialog starts a scan that fills the editable port list one event-loop turn
 * later, so the window appears first. A timer then refills the list whenever the plugged devices
 * change. "Znajdź moduł" hands the listed ports to ModuleFinder and builds a live report from its
 * probing, portDone and finished signals. OK opens the chosen port through SerialLink. A port that
 * opened is stored, announced by portChosen, written to the setup file and accepted; any failure
 * opens an error box. Hiding the dialog stops the timer, the search and the test.
 */
#include "port_settings_dialog.h"

#include "config/setup_file.h"
#include "config/text_files.h"
#include "config/values.h"
#include "clock/steady_clock.h"
#include "line/link_device.h"
#include "ports/module_finder.h"
#include "line/port_names.h"
#include "line/port_probe.h"
#include "line/serial_link.h"
#include "message_box.h"

#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace velmaro {

namespace {

const QString Caption = QStringLiteral("Ustawienia portu");
const QString ScanningCaption = QStringLiteral("Port-skanowanie...");
const QString SearchingCaption = QStringLiteral("Port-szukanie...");
// Alt+Z starts the search and stops it again.
const QString FindText = QStringLiteral("&Znajdź moduł");
const QString StopFindingText = QStringLiteral("Pr&zerwij szukanie");

// The number typed or picked ("3", "COM20", "COM5 — /dev/ttyUSB0..."),
// when it can name a port at all.
std::optional<int> portNumberIn(QString text)
{
    // The "COM" prefix is dropped case-insensitively, so "com3", "COM3" and "3" all name port 3.
    text = text.trimmed();
    if (text.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
        text = text.mid(3);
    const double number = leadingNumber(text);
    // A number outside FirstPortNumber..LastPortNumber names no port; one inside the range is
    // rounded to an int.
    if (number < FirstPortNumber || number > LastPortNumber)
        return std::nullopt;
    return qRound(number);
}

QString listText(const SerialPortEntry &port)
{
    const QString label = portLabel(port);
    // Ports in any state but Present carry that state's word in parentheses after their label.
    return port.state == PortState::Present ? label : QStringLiteral("%1 (%2)").arg(label, portStateWord(port.state));
}

} // namespace

PortSettingsDialog::PortSettingsDialog(const SetupValues &current, const QString &setupPath, QWidget *parent)
    : QDialog(parent), m_setup(current), m_setupPath(setupPath), m_plugTimer(new QTimer(this)),
      m_finder(new ModuleFinder(this)), m_testedPort(std::make_unique<SerialPortDevice>()),
      m_clock(std::make_unique<SteadyClock>()), m_test(std::make_unique<SerialLink>(*m_testedPort, *m_clock))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(Caption);
    buildLayout();
    m_plugTimer->setInterval(PlugCheckMs);
    connect(m_plugTimer, &QTimer::timeout, this, &PortSettingsDialog::checkPlugged);
    connect(m_finder, &ModuleFinder::probing, this, &PortSettingsDialog::showSearchProgress);
    connect(m_finder, &ModuleFinder::portDone, this, &PortSettingsDialog::showSearchResult);
    connect(m_finder, &ModuleFinder::finished, this, &PortSettingsDialog::finishSearch);
    connect(m_test.get(), &SerialLink::openFinished, this, &PortSettingsDialog::applyTestedPort);
}

PortSettingsDialog::~PortSettingsDialog() = default;

void PortSettingsDialog::buildLayout()
{
    auto *frame = new QGroupBox(QStringLiteral("Port"));
    auto *grid = new QGridLayout(frame);
    auto *comLabel = new QLabel(QStringLiteral("COM:"));
    comLabel->setObjectName(QStringLiteral("Label1"));
    m_portList = new QComboBox;
    m_portList->setObjectName(QStringLiteral("Combo1"));
    m_portList->setEditable(true);
    // Typed text is never added as an item, so the items are only scanned ports and an unlisted
    // number stays free text.
    m_portList->setInsertPolicy(QComboBox::NoInsert);
    m_portList->setMinimumContentsLength(36);
    m_portList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // In an editable combo box this signal fires both for typing and for picking an item, so the
    // device info follows either.
    connect(m_portList, &QComboBox::editTextChanged, this, &PortSettingsDialog::describeChosenPort);
    m_deviceInfo = new QLabel;
    m_deviceInfo->setObjectName(QStringLiteral("deviceInfo"));
    // Room for its longest text (the device, no permission and the advice),
    // so the window does not jump as the choice changes.
    m_deviceInfo->setMinimumHeight(4 * m_deviceInfo->fontMetrics().lineSpacing());
    m_deviceInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_findButton = new QPushButton(FindText);
    m_findButton->setObjectName(QStringLiteral("findModule"));
    // As wide as its longer caption, so that it keeps its place while searching.
    m_findButton->setMinimumWidth(m_findButton->fontMetrics().horizontalAdvance(QString(StopFindingText).remove(u'&'))
                                  + 4 * style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, m_findButton));
    m_findButton->setToolTip(QStringLiteral("Odczytuje zegar modułu na wszystkich portach naraz (bez hasła, "
                                            "niczego nie zmienia) i wybiera port, na którym moduł odpowiedział."));
    connect(m_findButton, &QPushButton::clicked, this, &PortSettingsDialog::startOrStopSearch);
    m_searchReport = new QLabel;
    m_searchReport->setObjectName(QStringLiteral("searchReport"));
    m_searchReport->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(comLabel, 0, 0);
    grid->addWidget(m_portList, 0, 1);
    grid->addWidget(m_deviceInfo, 1, 1);
    auto *findRow = new QHBoxLayout;
    findRow->addWidget(m_findButton);
    findRow->addStretch(1);
    grid->addLayout(findRow, 2, 1);
    grid->addWidget(m_searchReport, 3, 1);
    grid->setColumnStretch(1, 1);

    m_accessNote = new QLabel;
    m_accessNote->setObjectName(QStringLiteral("accessNote"));
    m_accessNote->setWordWrap(true);

    auto *buttons = new QDialogButtonBox;
    m_okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_okButton->setObjectName(QStringLiteral("Command1"));
    QPushButton *cancelButton = buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("Command2"));
    connect(m_okButton, &QPushButton::clicked, this, &PortSettingsDialog::testChosenPort);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_accessNote);
    layout->addWidget(buttons);
    // The window takes its contents' size and cannot be resized, which is why the labels reserve
    // their height elsewhere.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Enter in the port list takes the port; set once the button is the dialog's.
    m_okButton->setDefault(true);
}

void PortSettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows the program itself starts trigger a rescan. A window coming back from the window
    // system, such as after being minimised, keeps its list.
    if (!event->spontaneous())
        startScan();
}

void PortSettingsDialog::hideEvent(QHideEvent *event)
{
    // Accept, reject and close all hide the dialog, so every ending stops the timer, the search
    // and the test here.
    m_plugTimer->stop();
    m_finder->cancel();
    // A port that blocks is given up on, not waited for.
    m_test->close();
    QDialog::hideEvent(event);
}

void PortSettingsDialog::startScan()
{
    setControlsEnabled(false);
    // After this clear, fillList finds no text to keep, so finishScan's choosePort sets the
    // setup's port.
    m_portList->clear();
    m_accessNote->clear();
    m_searchReport->clear();
    setWindowTitle(ScanningCaption);
    // Reading the system's catalogue takes a moment: the window shows first.
    QTimer::singleShot(0, this, &PortSettingsDialog::finishScan);
}

void PortSettingsDialog::finishScan()
{
    // The snapshot is taken together with the list, so checkPlugged compares against what the list
    // shows.
    m_plugged = pluggedDevices();
    fillList(listSerialPorts());
    setWindowTitle(Caption);
    setControlsEnabled(true);
    choosePort(m_setup.portNumber);
    // The scan disabled all but "Anuluj", which took the focus.
    m_portList->setFocus();
    m_plugTimer->start();
    emit scanFinished();
}

void PortSettingsDialog::fillList(const QList<SerialPortEntry> &ports)
{
    m_ports = ports;
    const QString chosen = m_portList->currentText();
    // A port picked from the list is named again as the list now has it, its
    // device included; what the user typed stays as typed.
    const std::optional<int> picked =
        m_portList->findText(chosen) >= 0 ? portNumberIn(chosen) : std::nullopt;
    m_portList->clear();
    QStringList denied;
    QString deniedGroup;
    for (const SerialPortEntry &port : ports) {
        // The item data is the port number, which choosePort searches for.
        m_portList->addItem(listText(port), port.number);
        if (port.state == PortState::Denied) {
            denied.append(QStringLiteral("COM%1").arg(port.number));
            // When several ports are denied, the advice names the owner group of the last one.
            deniedGroup = checkDeviceAccess(port.device).ownerGroup;
        }
    }
    if (picked)
        choosePort(*picked);
    else
        m_portList->setEditText(chosen);
    // Room for a line a port and the summary, so that a search keeps the
    // window's size and "Anuluj" its place.
    m_searchReport->setMinimumHeight(std::max<int>(m_searchReport->minimumHeight(),
                                                   (ports.size() + 1) * m_searchReport->fontMetrics().lineSpacing()));
    m_accessNote->setText(denied.isEmpty() ? QString()
                                           : QStringLiteral("Brak uprawnień do portów: %1.\n").arg(denied.join(u", "))
                                                 + accessAdvice(deniedGroup));
}

// Cheap enough to run every second: only an adapter coming or going
// makes the list read the catalogue again.
void PortSettingsDialog::checkPlugged()
{
    // While a search runs, the list stays as the search began.
    if (m_finder->isRunning())
        return;
    const QStringList plugged = pluggedDevices();
    if (plugged == m_plugged)
        return;
    m_plugged = plugged;
    fillList(listSerialPorts());
}

void PortSettingsDialog::choosePort(int number)
{
    const int index = m_portList->findData(number);
    if (index >= 0)
        m_portList->setCurrentIndex(index);
    else
        m_portList->setEditText(QString::number(number));
}

void PortSettingsDialog::describeChosenPort()
{
    // Text naming no port is looked up as number 0. An empty path from portDevicePath shows the
    // valid range instead.
    const QString path = portDevicePath(portNumberIn(m_portList->currentText()).value_or(0));
    if (path.isEmpty()) {
        m_deviceInfo->setText(QStringLiteral("Wybierz port od %1 do %2.").arg(FirstPortNumber).arg(LastPortNumber));
        return;
    }
    QString text = QStringLiteral("Urządzenie: %1").arg(path);
    const DeviceAccess access = checkDeviceAccess(path);
    // A device that is missing is reported first, then a denied one with advice on access.
    // Otherwise the adapter's description is shown, if there is one.
    if (!access.present)
        text += QStringLiteral("\n(nie występuje w systemie)");
    else if (access.denied)
        text += QStringLiteral("\nBrak uprawnień do otwarcia portu.\n") + accessAdvice(access.ownerGroup);
    else if (const QString adapter = adapterDescription(path); !adapter.isEmpty())
        text += QLatin1Char('\n') + adapter;
    m_deviceInfo->setText(text);
}

void PortSettingsDialog::startOrStopSearch()
{
    if (m_finder->isRunning()) {
        // A second press only cancels; finishSearch restores the caption, title, list and OK.
        m_finder->cancel();
        return;
    }
    m_searchLines.clear();
    m_probing.clear();
    m_findButton->setText(StopFindingText);
    setWindowTitle(SearchingCaption);
    // The find button stays enabled, so it can stop the search.
    m_okButton->setEnabled(false);
    m_portList->setEnabled(false);
    // The list names the devices the search is about to try.
    const QList<SerialPortEntry> ports = listSerialPorts();
    // The same list goes to fillList and to the finder, so the list shows exactly the devices
    // being tried.
    fillList(ports);
    m_finder->start(ports);
}

void PortSettingsDialog::showSearchProgress(int number)
{
    m_probing.append(number);
    showSearchReport();
}

void PortSettingsDialog::showSearchResult(const PortSearchResult &result)
{
    m_searchLines.append(describeSearchResult(result));
    // A result moves its port from the "still checking" line to its own line, in the order results
    // arrive.
    m_probing.removeOne(result.number);
    showSearchReport();
}

// The ports done, then those still under way.
void PortSettingsDialog::showSearchReport()
{
    QStringList lines = m_searchLines;
    if (!m_probing.isEmpty()) {
        QStringList names;
        for (int number : std::as_const(m_probing))
            names.append(QStringLiteral("COM%1").arg(number));
        // While COM3 and COM7 are being probed, the last line reads "Sprawdzanie portów: COM3,
        // COM7...".
        lines.append(QStringLiteral("Sprawdzanie portów: %1...").arg(names.join(u", ")));
    }
    m_searchReport->setText(lines.join(u'\n'));
}

void PortSettingsDialog::finishSearch()
{
    // In port order now that every port is done.
    m_searchLines.clear();
    for (const PortSearchResult &result : m_finder->results())
        m_searchLines.append(describeSearchResult(result));
    m_probing.clear();
    m_searchLines.append(m_finder->wasCancelled() ? QStringLiteral("Szukanie przerwane.")
                                                  : searchSummary(m_finder->results()));
    showSearchReport();
    m_findButton->setText(FindText);
    setWindowTitle(Caption);
    m_okButton->setEnabled(true);
    m_portList->setEnabled(true);
    // The module's port chosen, Enter takes it.
    if (const std::optional<int> port = m_finder->onlyModulePort()) {
        choosePort(*port);
        m_okButton->setFocus();
    }
    emit searchFinished();
}

// The test opens the port on its own thread within the open's deadline, so
// a port that blocks holds up neither the window nor "Anuluj".
void PortSettingsDialog::testChosenPort()
{
    const std::optional<int> chosen = portNumberIn(m_portList->currentText());
    if (!chosen) {
        // With no valid number, nothing is opened. testFinished is still emitted, as on every
        // ending.
        reportFailure(QStringLiteral("Wybierz port od %1 do %2.").arg(FirstPortNumber).arg(LastPortNumber));
        emit testFinished();
        return;
    }
    m_testedNumber = *chosen;
    // The controls stay off until openFinished, so no second open can start. "Anuluj" stays
    // usable.
    setControlsEnabled(false);
    m_test->open(m_testedNumber);
}

void PortSettingsDialog::applyTestedPort(bool opened)
{
    const QString problem = m_test->openProblem();
    // The test only checks that the port opens; the reason is taken first, then the port is closed
    // again.
    m_test->close();
    setControlsEnabled(true);
    if (!opened) {
        reportFailure(problem);
    } else {
        m_setup.portNumber = static_cast<quint8>(m_testedNumber);
        // portChosen is emitted before the file is written, so listeners get the port even if
        // saving fails and the dialog stays open.
        emit portChosen(m_setup);
        if (const FileWrite written = writeSetupFile(m_setupPath, m_setup))
            accept();
        else
            reportFailure(writeFailure(m_setupPath, written.failure));
    }
    emit testFinished();
}

void PortSettingsDialog::setControlsEnabled(bool enabled)
{
    m_okButton->setEnabled(enabled);
    m_portList->setEnabled(enabled);
    m_findButton->setEnabled(enabled);
}

void PortSettingsDialog::reportFailure(const QString &why)
{
    QMessageBox *box = openMessageBox(this, QMessageBox::Critical, QStringLiteral("Błąd"),
                                      QStringLiteral("Port zajęty lub nie występuje w systemie!"));
    box->setInformativeText(why);
}

} // namespace velmaro
