#include "port_settings_dialog.h"

#include "config/values.h"
#include "link/port_names.h"
#include "link/port_probe.h"
#include "link/link_device.h"
#include "message_box.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

namespace velmaro {

namespace {

const QString Caption = QStringLiteral("Ustawienia portu");
const QString ScanningCaption = QStringLiteral("Port-skanowanie...");

// Opens and closes the port at the module's line settings.
bool portOpens(int number)
{
    QSerialPort port;
    if (!openAtModuleLineSettings(port, number))
        return false;
    port.close();
    return true;
}

// The number typed or picked, when it can name a port at all.
std::optional<int> portNumberIn(const QString &text)
{
    const double number = leadingNumber(text);
    if (number < 1 || number > 255)
        return std::nullopt;
    return qRound(number);
}

QString accessAdvice(const QString &group)
{
    return QStringLiteral("Dodaj użytkownika do grupy „%1”\ni zaloguj się ponownie.").arg(group);
}

} // namespace

PortSettingsDialog::PortSettingsDialog(const SetupValues &current, const QString &setupPath, QWidget *parent)
    : QDialog(parent), m_setup(current), m_setupPath(setupPath)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(Caption);
    buildLayout();
}

void PortSettingsDialog::buildLayout()
{
    auto *frame = new QGroupBox(QStringLiteral("Port"));
    auto *grid = new QGridLayout(frame);
    auto *comLabel = new QLabel(QStringLiteral("COM:"));
    comLabel->setObjectName(QStringLiteral("Label1"));
    m_portList = new QComboBox;
    m_portList->setObjectName(QStringLiteral("Combo1"));
    m_portList->setEditable(true);
    m_portList->setInsertPolicy(QComboBox::NoInsert);
    m_portList->setMinimumContentsLength(4);
    connect(m_portList, &QComboBox::editTextChanged, this, &PortSettingsDialog::describeChosenPort);
    m_deviceInfo = new QLabel;
    m_deviceInfo->setObjectName(QStringLiteral("deviceInfo"));
    m_deviceInfo->setMinimumWidth(260);
    m_deviceInfo->setWordWrap(true);
    m_accessNote = new QLabel;
    m_accessNote->setObjectName(QStringLiteral("accessNote"));
    m_accessNote->setWordWrap(true);
    grid->addWidget(comLabel, 0, 0);
    grid->addWidget(m_portList, 0, 1);
    grid->addWidget(m_deviceInfo, 0, 2, 2, 1, Qt::AlignTop);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);

    auto *buttons = new QDialogButtonBox;
    m_okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_okButton->setObjectName(QStringLiteral("Command1"));
    QPushButton *cancelButton = buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("Command2"));
    connect(m_okButton, &QPushButton::clicked, this, &PortSettingsDialog::applyChosenPort);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_accessNote);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PortSettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        startScan();
}

void PortSettingsDialog::startScan()
{
    m_okButton->setEnabled(false);
    m_portList->setEnabled(false);
    m_portList->clear();
    m_deniedPorts.clear();
    m_accessNote->clear();
    setWindowTitle(ScanningCaption);
    QTimer::singleShot(0, this, [this] { scanPort(FirstPortNumber); });
}

// Opening a device can take a moment; one port per turn keeps the window alive.
void PortSettingsDialog::scanPort(int number)
{
    if (portExists(number)) {
        m_portList->addItem(QString::number(number));
    } else {
        const DeviceAccess access = checkDeviceAccess(portDevicePath(number));
        if (access.denied) {
            m_deniedPorts.append(number);
            m_deniedGroup = access.ownerGroup;
        }
    }
    if (number < LastPortNumber)
        QTimer::singleShot(0, this, [this, number] { scanPort(number + 1); });
    else
        finishScan();
}

void PortSettingsDialog::finishScan()
{
    setWindowTitle(Caption);
    m_okButton->setEnabled(true);
    m_portList->setEnabled(true);
    m_portList->setEditText(QString::number(m_setup.portNumber));
    if (!m_deniedPorts.isEmpty()) {
        QStringList numbers;
        for (int number : m_deniedPorts)
            numbers.append(QString::number(number));
        m_accessNote->setText(QStringLiteral("Brak uprawnień do portów: %1.\n").arg(numbers.join(QStringLiteral(", ")))
                              + accessAdvice(m_deniedGroup));
    }
    emit scanFinished();
}

void PortSettingsDialog::describeChosenPort()
{
    const QString path = portDevicePath(portNumberIn(m_portList->currentText()).value_or(0));
    if (path.isEmpty()) {
        m_deviceInfo->setText(QStringLiteral("Wybierz port od %1 do %2.").arg(FirstPortNumber).arg(LastPortNumber));
        return;
    }
    QString text = QStringLiteral("Urządzenie: %1").arg(path);
    const DeviceAccess access = checkDeviceAccess(path);
    if (!access.present)
        text += QStringLiteral("\n(nie występuje w systemie)");
    else if (access.denied)
        text += QStringLiteral("\nBrak uprawnień do otwarcia portu.\n") + accessAdvice(access.ownerGroup);
    else if (const QString adapter = adapterDescription(path); !adapter.isEmpty())
        text += QLatin1Char('\n') + adapter;
    m_deviceInfo->setText(text);
}

void PortSettingsDialog::applyChosenPort()
{
    const std::optional<int> chosen = portNumberIn(m_portList->currentText());
    if (!chosen || !portOpens(*chosen)) {
        reportFailure();
        return;
    }
    m_setup.portNumber = static_cast<quint8>(*chosen);
    emit portChosen(m_setup);
    if (!writeSetupFile(m_setupPath, m_setup)) {
        reportFailure();
        return;
    }
    accept();
}

void PortSettingsDialog::reportFailure()
{
    openMessageBox(this, QMessageBox::Critical, QStringLiteral("Błąd"),
                   QStringLiteral("Port zajęty lub nie występuje w systemie!"));
}

} // namespace velmaro
