/*
 * Shows the product, the maker's details, two manual buttons and a status line in one framed
 * dialog that closes on a click on the frame's bare surface or the logo, or on a printable key.
 * Opening the manual goes through m_openDocument, which starts as the desktop's default
 * application and can be replaced through setDocumentOpener. Downloading takes a ManualTransfer
 * from the installed factory on the first press, keeps it for later presses and ignores presses
 * while it runs; its callback lands in finishDownload, which enables the button again and either
 * opens the manual or warns.
 */
#include "about_window.h"

#include "config/version.h"

#include "logo.h"
#include "message_box.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velmaro {

namespace {

bool openWithDesktop(const QString &path)
{
    // A missing file gives false without asking the desktop at all.
    return QFileInfo::exists(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QLabel *addLabel(QVBoxLayout *layout, const char *name, const QString &text)
{
    // Made without a parent; addWidget hands it to the widget the layout belongs to.
    auto *label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
    return label;
}

} // namespace

AboutWindow::AboutWindow(const QString &manualBaseAddress, const FileLocations &files, QWidget *parent)
    // No title bar; the title still names the window where the system lists
    // windows, which would otherwise show the program's file name.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint), m_manualBaseAddress(manualBaseAddress), m_files(files),
      m_openDocument(openWithDesktop)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("O programie"));
    buildLayout();
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::buildLayout()
{
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setFrameShape(QFrame::Box);
    // The frame and the picture both send their events to eventFilter, which decides on closing.
    m_frame->installEventFilter(this);

    auto *content = new QVBoxLayout(m_frame);
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("Picture1"));
    m_picture->setPixmap(velmaroLogo());
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->installEventFilter(this);
    content->addWidget(m_picture);

    QLabel *product = addLabel(content, "Label1", QStringLiteral("Velmaro  ver.") + QLatin1String(ProgramVersion));
    QFont productFont = product->font();
    productFont.setBold(true);
    productFont.setPointSizeF(productFont.pointSizeF() * 1.3);
    product->setFont(productFont);
    addLabel(content, "Label2", QStringLiteral("Velmaro Elektronika Sp. z o.o., ul. Zmyślona 7, 00-000 Przykładowo"));
    addLabel(content, "Label3", QStringLiteral("tel. +48 00 000 00 00"));
    addLabel(content, "Label4", QStringLiteral("www.velmaro.example"));

    auto *buttons = new QHBoxLayout;
    auto *openButton = new QPushButton(QStringLiteral("Instrukcja"));
    openButton->setObjectName(QStringLiteral("Command1"));
    // Neither button becomes the dialog's default, so Enter neither opens nor downloads the
    // manual.
    openButton->setAutoDefault(false);
    connect(openButton, &QPushButton::clicked, this, &AboutWindow::openManual);
    m_downloadButton = new QPushButton(QStringLiteral("Pobierz instrukcję"));
    m_downloadButton->setObjectName(QStringLiteral("Command2"));
    m_downloadButton->setAutoDefault(false);
    connect(m_downloadButton, &QPushButton::clicked, this, &AboutWindow::downloadManual);
    buttons->addWidget(openButton);
    buttons->addWidget(m_downloadButton);
    content->addLayout(buttons);

    // Empty until a download starts; finishDownload empties it again.
    m_status = addLabel(content, "Label5", QString());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(m_frame);
    // The window takes its contents' size and cannot be resized.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

void AboutWindow::openManual()
{
    // Whatever path manualToOpen gives, a false from the opener ends in the same warning.
    if (!m_openDocument(m_files.manualToOpen()))
        openMessageBox(this, QMessageBox::Warning, QStringLiteral("Velmaro"),
                       QStringLiteral("Błąd przy otwieraniu pliku!"));
}

void AboutWindow::downloadManual()
{
    // A press during a running download does nothing, on top of the button being disabled.
    if (m_download && m_download->isRunning())
        return;
    // Without an address there is nothing to reach: the connection is not to blame.
    if (m_manualBaseAddress.trimmed().isEmpty()) {
        openMessageBox(this, QMessageBox::Warning, QStringLiteral("Błąd"),
                       QStringLiteral("Nie ustawiono adresu, z którego pobierana jest instrukcja "
                                      "(trzeci wiersz pliku setup.txt)."));
        return;
    }
    m_status->setText(QStringLiteral("Proszę czekać... Trwa pobieranie."));
    m_downloadButton->setEnabled(false);
    // The transfer writes first into a temporary file in the same folder as the downloaded manual.
    const QString manual = m_files.downloadedManual();
    if (!m_download) {
        ManualTransferFactory *factory = manualTransferFactory();
        if (!factory) {
            // No factory counts as a failed download: the button comes back and the warning shows.
            finishDownload(false);
            return;
        }
        // Created once; later downloads reuse it with the same two paths and the same callback.
        m_download = factory->create(manual, QFileInfo(manual).dir().filePath(QLatin1String(TemporaryFileName)),
                                     [this](bool replaced) { finishDownload(replaced); });
    }
    // mkpath also succeeds when the folder already exists, so this runs before every start.
    QDir().mkpath(QFileInfo(manual).path());
    // The address is the base, a slash and the manual's file name; a base ending in a slash gets a
    // second one.
    m_download->start(QUrl(m_manualBaseAddress + QLatin1Char('/') + QLatin1String(ManualFileName)));
}

void AboutWindow::finishDownload(bool replaced)
{
    m_downloadButton->setEnabled(true);
    if (replaced) {
        m_status->setText(QStringLiteral("Otwieranie instrukcji"));
        // The status text stays only while openManual runs, which itself may warn.
        openManual();
    } else {
        openMessageBox(this, QMessageBox::Warning, QStringLiteral("Błąd"),
                       QStringLiteral("Pobieranie nie popwiodło się! Sprawdź połączenie z internetem."));
    }
    // Cleared after both outcomes.
    m_status->clear();
}

bool AboutWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A press on a text label reaches the frame too; only the frame's own
    // surface and the picture close the window.
    const auto onOwnSurface = [](QWidget *widget, QEvent *event) {
        // childAt takes frame coordinates; null means no child lies under the press, so it hit the
        // frame itself.
        return !widget->childAt(static_cast<QMouseEvent *>(event)->position().toPoint());
    };
    if (event->type() == QEvent::MouseButtonPress
        && (watched == m_picture || (watched == m_frame && onOwnSurface(m_frame, event)))) {
        close();
        // Returning true consumes the press so nothing else handles it after the window closes.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutWindow::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // Keys with no text, such as arrows, and control characters such as Escape go on to QDialog;
    // any printable key, space included, closes.
    if (!typed.isEmpty() && typed.at(0).isPrint()) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace velmaro
