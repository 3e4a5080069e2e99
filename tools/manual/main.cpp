// velmaro-manual: renders the user manual from its Markdown source into a PDF,
// with pictures of the real windows taken on the spot.
//
//   velmaro-manual SOURCE.md OUTPUT.pdf [PICTURE_FOLDER]
//
// With PICTURE_FOLDER the window pictures are also saved there as PNG files.
// Runs under any Qt platform; the build uses the offscreen one.

#include "sheet/handover_sheet.h"
#include "app/main_window.h"
#include "config/information_options.h"
#include "config/module_history.h"
#include "config/settings_file.h"
#include "line/communication_log.h"
#include "operations/module_session.h"
#include "line/port_names.h"
#include "line/records.h"
#include "windows/about_window.h"
#include "windows/compare_dialog.h"
#include "windows/findings_dialog.h"
#include "windows/history_window.h"
#include "windows/log_window.h"
#include "windows/logo.h"
#include "windows/password_dialog.h"
#include "windows/port_settings_dialog.h"
#include "windows/series_window.h"
#include "windows/signal_window.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QFile>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <QTemporaryDir>
#include <QTextTable>
#include <QTimer>

using namespace velmaro;

namespace {

// Wider pictures are scaled down to the printable width of an A4 page.
constexpr int MaximumPictureWidth = 620;

using Pictures = QMap<QString, QImage>;

QImage pictureOf(QWidget &window)
{
    window.adjustSize();
    return window.grab().toImage();
}

// At the size the window opens with, for the windows that list lines.
QImage pictureAsOpened(QWidget &window)
{
    window.layout()->activate();
    return window.grab().toImage();
}

// A shop as an installer sets it up: two subscribers, its doors, mains,
// arming and a daily test.
ModuleConfig shopSettings()
{
    ModuleConfig values;
    values.modulePassword = QStringLiteral("Sklep2026");
    values.simPin = QStringLiteral("1234");
    values.subscriber(1) = {QStringLiteral("+48601234567"), QStringLiteral("30"), QStringLiteral("30"), QStringLiteral("3"),
                            QStringLiteral("00000001")};
    values.subscriber(2).phoneNumber = QStringLiteral("+48502345678");
    const QList<ReactionEntry> rows{
        {QStringLiteral("21"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("Alarm: drzwi wejściowe")},
        {QStringLiteral("21"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Alarm: drzwi wejściowe")},
        {QStringLiteral("25"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Brak zasilania 230V")},
        {QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Zasilanie 230V powróciło")},
        {QStringLiteral("61"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Sklep uzbrojony")},
        {QStringLiteral("62"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Sklep rozbrojony")},
        {QStringLiteral("41"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Test dobowy: moduł działa")}};
    for (int row = 1; row <= rows.size(); ++row)
        values.reaction(row) = rows.at(row - 1);
    values.testTimes.at(0) = {1, QStringLiteral("12:00:00")};
    return values;
}

// The first page of the shop's handover sheet.
QImage handoverSheetPicture(int portNumber)
{
    SheetFacts facts;
    facts.printedAt = QDateTime(QDate(2026, 3, 5), QTime(8, 20));
    facts.portNumber = portNumber;
    facts.fileTitle = QStringLiteral("sklep_kowalski.ust");
    facts.verifiedAt = QDateTime(QDate(2026, 3, 5), QTime(8, 12));
    constexpr int DotsPerInch = 100;
    QImage page = handoverSheetPageImage(*handoverSheetDocument(shopSettings(), facts), 0, DotsPerInch);
    // The paper's edge, so the page stands out from the manual's own.
    QPainter painter(&page);
    painter.setPen(Qt::gray);
    painter.drawRect(page.rect().adjusted(0, 0, -1, -1));
    return page;
}

// The start of a programming, a read of the clock and two signal polls, as
// the log window shows them (the times are those of the moment).
CommunicationLog &sampleTrace(CommunicationLog &log)
{
    const auto exchange = [&log](const QString &operation, bool polling, const QString &command,
                                 const QStringList &answer) {
        log.setOperation(operation, polling);
        log.appendSent(command + u'\r');
        for (const QString &line : answer)
            log.append(line);
        log.setOperation(QString());
    };
    log.setOperation(QStringLiteral("Programowanie"));
    for (const QString &command : {QStringLiteral("pass 1234"), QStringLiteral("CLEAR"), QStringLiteral("T01\t1\t12:00")}) {
        log.appendSent(command + u'\r');
        log.append(QStringLiteral("OK"));
    }
    log.appendSent(QStringLiteral("E01\t21\t3\t1\tAlarm: drzwi wejściowe\r"));
    log.append(QStringLiteral("OK"));
    log.setOperation(QString());
    exchange(QStringLiteral("Odczyt zegara"), false, QStringLiteral("U"), {QStringLiteral("2026/03/05 08:04:09"), QStringLiteral("OK")});
    for (int poll = 0; poll < 2; ++poll)
        exchange(QStringLiteral("Sygnał GSM"), true, QStringLiteral("g"), {QStringLiteral("15,00"), QStringLiteral("OK")});
    return log;
}

// A morning at the shop: the module read, programmed, and the customer's
// file saved over.
void keepSampleHistory(ModuleHistory &history)
{
    const QDateTime morning(QDate(2026, 3, 5), QTime(8, 4, 12));
    const QByteArray settings = encodeSettings(shopSettings());
    history.keep(HistoryKind::Read, settings, QStringLiteral("COM3"),
                 QStringLiteral("Moduł zakończył przesyłanie ustawień (odebrane linie: 84)"), morning);
    history.keep(HistoryKind::Programmed, settings, QStringLiteral("COM3"),
                 QStringLiteral("Moduł potwierdził przyjęcie ustawień (odebrane linie: 29)"), morning.addSecs(412));
    QTemporaryDir customer(QDir::tempPath() + QStringLiteral("/Klienci-XXXXXX"));
    const QString file = customer.filePath(QStringLiteral("sklep_kowalski.ust"));
    QSaveFile old(file);
    if (old.open(QIODevice::WriteOnly) && old.write(settings) == settings.size() && old.commit())
        history.keepBeforeReplacing(file, QByteArray(), morning.addSecs(530));
}

// The shop's settings after a hurried edit: a number typed with blanks, an
// SMS row without its text.
ModuleConfig hurriedShopSettings()
{
    ModuleConfig values = shopSettings();
    values.subscriber(2).phoneNumber = QStringLiteral("+48 502 345 678");
    values.reaction(6).smsText.clear();
    values.special.out2Time = QStringLiteral("60");
    return values;
}

// "Programowanie" on those settings: what the check found.
QImage findingsPicture(MainWindow &main)
{
    const ModuleConfig settings = hurriedShopSettings();
    const QList<Finding> findings = checkConfiguration(settings);
    FindingsDialog *dialog = FindingsDialog::ask(&main, findings, judgeProgramming(settings, findings).permission,
                                                 [](FindingsDialog::Choice) {});
    const QImage picture = pictureAsOpened(*dialog);
    dialog->reject();
    return picture;
}

// "Porównaj...": the screen against the customer's file.
QImage comparePicture(MainWindow &main)
{
    using Loaded = CompareDialog::Loaded;
    CompareDialog dialog(&main, {{QStringLiteral("Ustawienia na ekranie"),
                                  [](const Loaded &loaded) {
                                      loaded(settingsSide(hurriedShopSettings()), QString());
                                  }},
                                 {QStringLiteral("Plik ustawień..."), [](const Loaded &loaded) {
                                      loaded(settingsSide(shopSettings()),
                                             QStringLiteral("Klienci/sklep_kowalski.ust"));
                                  }}});
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.findChild<QPushButton *>(QStringLiteral("compare"))->click();
    return pictureAsOpened(dialog);
}

// "Programowanie seryjne…" set up for the shop chain, before "Rozpocznij".
QImage seriesPicture(MainWindow &main, ModuleHistory &history)
{
    SeriesWindow series(main.configuration(), history, main.session().log(), main.setup().portNumber,
                        QStringLiteral("Sklepy Kowalski"), QStringLiteral("sklep_kowalski.ust"), &main);
    series.findChild<QSpinBox *>(QStringLiteral("seriesCount"))->setValue(20);
    series.findChild<QLineEdit *>(QStringLiteral("seriesSheets"))
        ->setText(QStringLiteral("C:\\Users\\Instalator\\Documents\\Karty Kowalski"));
    series.findChild<QLineEdit *>(QStringLiteral("seriesLabel"))->setText(QStringLiteral("Sklep przy Lipowej 3"));
    return pictureAsOpened(series);
}

// Three antenna positions tried one after another, each closed with "Znacznik".
QImage signalPicture(MainWindow &main)
{
    SignalWindow signal(main.workflow(), main.session(), main.setup().signalScale);
    const QList<int> positions[] = {{12, 13, 12, 11, 12, 14, 13, 12, 12, 13, 11, 12, 13, 12, 12, 11, 12, 13, 12, 12},
                                    {18, 19, 21, 20, 22, 21, 20, 21, 22, 23, 21, 20, 21, 22, 21, 20, 21, 22, 21, 21,
                                     22, 21, 20, 21, 22},
                                    {26, 27, 26, 28, 27, 26, 27, 28, 27, 26, 27, 27, 28, 27, 26, 27, 28, 27}};
    QDateTime time(QDate(2026, 5, 12), QTime(10, 15, 0));
    for (const QList<int> &readings : positions) {
        for (int reading : readings) {
            signal.addReading(QStringLiteral("%1,00").arg(reading, 2, 10, QLatin1Char('0')), time);
            time = time.addSecs(2);
        }
        signal.findChild<QPushButton *>(QStringLiteral("markButton"))->click();
    }
    return pictureOf(signal);
}

void takeStaticPictures(MainWindow &main, Pictures &pictures)
{
    pictures[QStringLiteral("logo.png")] = velmaroLogo().toImage();
    // The main window holding the shop's settings, as after opening its file.
    applySettings(main.configuration(), encodeSettings(shopSettings()));
    main.showFirstSubscriber();
    // As it opens: its size hint is that of its scrolling editors, not the whole layout.
    pictures[QStringLiteral("main_window.png")] = pictureAsOpened(main);

    PasswordDialog *password = PasswordDialog::ask(&main, [](const std::optional<QString> &) {});
    pictures[QStringLiteral("password.png")] = pictureOf(*password);
    password->reject();

    LogWindow logWindow(sampleTrace(main.session().log()));
    pictures[QStringLiteral("log.png")] = pictureAsOpened(logWindow);

    QTemporaryDir historyFolder;
    ModuleHistory history(historyFolder.path());
    keepSampleHistory(history);
    HistoryWindow historyWindow(history);
    pictures[QStringLiteral("history.png")] = pictureAsOpened(historyWindow);
    pictures[QStringLiteral("series_window.png")] = seriesPicture(main, history);

    pictures[QStringLiteral("signal.png")] = signalPicture(main);

    AboutWindow about(main.setup().manualBaseAddress, FileLocations::ofThisProgram());
    pictures[QStringLiteral("about.png")] = pictureOf(about);

    pictures[QStringLiteral("sheet.png")] = handoverSheetPicture(main.setup().portNumber);
    pictures[QStringLiteral("findings.png")] = findingsPicture(main);
    pictures[QStringLiteral("compare.png")] = comparePicture(main);
}

// Markdown has no picture sizes: fit each picture to the page here.
void fitPictures(QTextDocument &document, const Pictures &pictures)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            QTextImageFormat format = fragment.fragment().charFormat().toImageFormat();
            if (!format.isValid())
                continue;
            const QImage picture = pictures.value(format.name());
            if (picture.width() <= MaximumPictureWidth)
                continue;
            format.setWidth(MaximumPictureWidth);
            format.setHeight(picture.height() * MaximumPictureWidth / picture.width());
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.fragment().position());
            cursor.setPosition(fragment.fragment().position() + fragment.fragment().length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

void spaceOutTables(QTextDocument &document)
{
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        format.setCellPadding(3);
        format.setCellSpacing(0);
        format.setBorderCollapse(true);
        format.setBorderBrush(Qt::gray);
        table->setFormat(format);
    }
}

bool renderManual(const QString &sourcePath, const QString &outputPath, const Pictures &pictures)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(source.readAll()));
    fitPictures(document, pictures);
    spaceOutTables(document);

    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    QPdfWriter pdf(&output);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setTitle(QStringLiteral("Velmaro mini – instrukcja programu"));
    pdf.setCreator(QStringLiteral("velmaro-manual"));
    // Printing works on a copy of the document, which asks the default
    // provider for its pictures.
    QTextDocument::setDefaultResourceProvider([&pictures](const QUrl &name) -> QVariant {
        const QImage picture = pictures.value(name.toString());
        return picture.isNull() ? QVariant() : QVariant(picture);
    });
    document.print(&pdf);
    QTextDocument::setDefaultResourceProvider(nullptr);
    return output.commit();
}

bool savePictures(const Pictures &pictures, const QString &folder)
{
    bool saved = true;
    for (auto picture = pictures.begin(); picture != pictures.end(); ++picture)
        saved = picture.value().save(QDir(folder).filePath(picture.key())) && saved;
    return saved;
}

// Emulated ports for the port window's picture, gone with the object.
class DemonstrationPorts {
public:
    DemonstrationPorts()
    {
        qputenv("VELMARO_PORTS_DIR", QFile::encodeName(m_folder.path()));
        qputenv("VELMARO_SYSTEM_PORTS", "0");
        for (int number = FirstPortNumber; number <= LastTablePortNumber; ++number)
            QFile::link(m_folder.filePath(QStringLiteral("none")), portLinkPath(number));
        start(3, {QStringLiteral("--silent")});
        start(20, {});
    }
    ~DemonstrationPorts()
    {
        for (QProcess *emulator : m_emulators) {
            emulator->terminate();
            emulator->waitForFinished();
            delete emulator;
        }
    }
    DemonstrationPorts(const DemonstrationPorts &) = delete;
    DemonstrationPorts &operator=(const DemonstrationPorts &) = delete;

private:
    // Where there is no emulator (Windows), the list stays empty.
    void start(int number, const QStringList &options)
    {
        QFile::remove(portLinkPath(number));
        auto *emulator = new QProcess;
        m_emulators.append(emulator);
        emulator->start(QCoreApplication::applicationDirPath() + QStringLiteral("/velmaro-emu"),
                        QStringList{QStringLiteral("--port"), QString::number(number)} + options);
        // Its first line says the port is ready.
        emulator->waitForReadyRead(5000);
    }

    QTemporaryDir m_folder;
    QList<QProcess *> m_emulators;
};

// The pictures' window keeps copies of unsaved settings as any window does.
// Beside the real programs they would be the user data of a portable copy,
// so it runs from a folder of its own holding copies of the shipped files.
class ScratchProgramFolder {
public:
    ScratchProgramFolder()
    {
        const FileLocations real = FileLocations::ofThisProgram();
        for (const char *name : {FileLocations::SetupFileName, FileLocations::HelpTextsFileName}) {
            const QString copy = m_folder.filePath(QLatin1String(name));
            QFile::copy(real.shippedFile(QLatin1String(name)), copy);
            // Writable, as the setup.txt of a portable copy is.
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    FileLocations locations() const { return FileLocations(m_folder.path()); }

private:
    QTemporaryDir m_folder;
};

} // namespace

int main(int argc, char *argv[])
{
    const char usage[] = "usage: velmaro-manual SOURCE.md OUTPUT.pdf [PICTURE_FOLDER]\n";
    const QString help = QString::fromLatin1(usage)
                         + QStringLiteral("Renders the user manual from its Markdown source into a PDF, with pictures\n"
                                          "of the real windows; with PICTURE_FOLDER they are saved there as PNG too.\n");
    if (const std::optional<int> answered = answerInformationOption(argc, argv, "velmaro-manual", help))
        return *answered;
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3 || arguments.size() > 4) {
        QTextStream(stderr) << usage;
        return 2;
    }

    Pictures pictures;
    const ScratchProgramFolder programFolder;
    MainWindow main(programFolder.locations());
    main.show();

    // The port window as an installer meets it: a module on COM20 and a
    // silent device on COM3, both played by the emulator in a ports folder of
    // its own; the machine's own ports are neither listed nor touched.
    const DemonstrationPorts ports;
    PortSettingsDialog portSettings(main.setup(), programFolder.locations().setupFile(), &main);
    QObject::connect(&portSettings, &PortSettingsDialog::scanFinished, &application, [&] {
        portSettings.findChild<QPushButton *>(QStringLiteral("findModule"))->click();
    });
    // The picture once the window has laid out the search's last line.
    QObject::connect(&portSettings, &PortSettingsDialog::searchFinished, &application, [&] {
        QTimer::singleShot(0, &application, [&] {
            pictures[QStringLiteral("port_settings.png")] = pictureOf(portSettings);
            bool done = renderManual(arguments.at(1), arguments.at(2), pictures);
            if (arguments.size() == 4)
                done = savePictures(pictures, arguments.at(3)) && done;
            if (!done)
                QTextStream(stderr) << "velmaro-manual: could not write " << arguments.at(2) << '\n';
            application.exit(done ? 0 : 1);
        });
    });
    // Once the shown window has had its first events: its editors' scroll
    // bars are set by the size it was shown at, not the size it was made at.
    QTimer::singleShot(0, &application, [&] {
        takeStaticPictures(main, pictures);
        portSettings.show();
    });
    return application.exec();
}
