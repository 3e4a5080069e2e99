/*
 * Gathers the series settings, hands them to a new SeriesRun on "Rozpocznij" and then only mirrors
 * the run's signals: phase and notice texts in the bold line, warnings in the status line, one
 * table row per module index and the counters below. Through the private UserInterface the
 * operations' status, progress, closing reports and password request land in this window too, so
 * nothing waits for a click between modules. start() disables the setting widgets and finish()
 * enables them again. The table's columns are chosen at each start, by whether sheets are written.
 * Closing goes through reject(), which stops a running series first.
 */
#include "series_window.h"

#include "file_dialog.h"
#include "message_box.h"
#include "operation_bar.h"
#include "window_buttons.h"
#include "password_dialog.h"

#include "config/text_files.h"
#include "line/communication_log.h"
#include "operations/module_session.h"
#include "operations/operation_texts.h"
#include "sheet/series_sheets.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmaro {

namespace {

// Used both as the window title and as the title of every message box the window opens.
const QString Title = QStringLiteral("Programowanie seryjne");

// Seven captions, or eight with sheets, where "Karta" goes before "Komunikat"; rowTexts() must
// keep the same order so each text lands under its caption.
QStringList columnCaptions(bool withSheets)
{
    QStringList captions{QStringLiteral("Nr"),    QStringLiteral("Etykieta"),    QStringLiteral("Początek"),
                         QStringLiteral("Czas [s]"), QStringLiteral("Wynik"), QStringLiteral("Sprawdzenie"),
                         QStringLiteral("Komunikat")};
    // The message, the longest text, stays last.
    if (withSheets)
        captions.insert(captions.size() - 1, QStringLiteral("Karta"));
    return captions;
}

// Same order as columnCaptions(); a running module has no time yet and shows "w toku..." in place
// of its result, and durationMs is shown in seconds with one decimal, e.g. 12345 → "12.3".
QStringList rowTexts(const SeriesModule &module, bool withSheets)
{
    QStringList texts{QString::number(module.number),
            module.label,
            module.started.toString(QStringLiteral("HH:mm:ss")),
            module.state == SeriesModule::State::Running ? QString()
                                                         : QString::number(module.durationMs / 1000.0, 'f', 1),
            module.state == SeriesModule::State::Running ? QStringLiteral("w toku...") : module.result,
            module.verification,
            module.message};
    if (withSheets)
        texts.insert(texts.size() - 1, module.sheet);
    return texts;
}

// The folder itself, or the nearest one above it that exists, so a chooser
// never opens where nothing can be picked.
QString existingFolderOf(const QString &path)
{
    QDir folder(path.isEmpty() ? QDir::homePath() : path);
    // Each cdUp() climbs one level; the loop stops at the first folder that exists, or when cdUp()
    // fails because there is nothing above.
    while (!folder.exists() && folder.cdUp()) {
    }
    return folder.exists() ? folder.absolutePath() : QDir::homePath();
}

} // namespace

// Builds the form, status lines, table and buttons; m_settings is filled from a snapshot of the
// given settings, and that is what each series is given.
SeriesWindow::SeriesWindow(const Configuration &settings, ModuleHistory &history, CommunicationLog &windowLog, int port,
                           const QString &defaultName, const QString &fileTitle, QWidget *parent)
    : QDialog(parent), m_history(history), m_windowLog(windowLog), m_port(port), m_fileTitle(fileTitle)
{
    setObjectName(QStringLiteral("seriesWindow"));
    setWindowTitle(Title);
    m_settings.restore(settings.snapshot());

    m_name = new QLineEdit(defaultName, this);
    m_name->setObjectName(QStringLiteral("seriesName"));
    m_count = new QSpinBox(this);
    m_count->setObjectName(QStringLiteral("seriesCount"));
    // 0 shows "bez limitu" instead of a number and is passed on to the run as the count.
    m_count->setRange(0, 9999);
    m_count->setSpecialValueText(QStringLiteral("bez limitu"));
    m_verify = new QCheckBox(QStringLiteral("Sprawdź każdy moduł (odczyt i porównanie)"), this);
    m_verify->setObjectName(QStringLiteral("seriesVerify"));
    m_verify->setChecked(true);
    m_setClock = new QCheckBox(QStringLiteral("Ustaw zegar każdego modułu"), this);
    m_setClock->setObjectName(QStringLiteral("seriesSetClock"));
    m_sheets = new QLineEdit(this);
    m_sheets->setObjectName(QStringLiteral("seriesSheets"));
    m_sheets->setPlaceholderText(QStringLiteral("bez kart – wybierz folder, aby zapisać kartę każdego modułu"));
    m_chooseSheets = new QPushButton(QStringLiteral("Wybierz..."), this);
    m_chooseSheets->setObjectName(QStringLiteral("seriesSheetsChoose"));
    auto *sheets = new QHBoxLayout;
    sheets->addWidget(m_sheets);
    sheets->addWidget(m_chooseSheets);
    m_label = new QLineEdit(this);
    m_label->setObjectName(QStringLiteral("seriesLabel"));
    m_label->setPlaceholderText(QStringLiteral("np. adres lub nazwa sklepu"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Nazwa serii:"), m_name);
    form->addRow(QStringLiteral("Liczba modułów:"), m_count);
    form->addRow(QString(), m_verify);
    form->addRow(QString(), m_setClock);
    form->addRow(QStringLiteral("Karty przekazania (PDF) do folderu:"), sheets);
    form->addRow(QStringLiteral("Etykieta następnego modułu:"), m_label);

    m_phase = new QLabel(QStringLiteral("Port COM%1. Naciśnij „Rozpocznij”.").arg(port), this);
    m_phase->setObjectName(QStringLiteral("seriesPhase"));
    QFont bold = m_phase->font();
    bold.setBold(true);
    m_phase->setFont(bold);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("seriesStatus"));
    // A long text wraps rather than widening the window.
    for (QLabel *line : {m_phase, m_status}) {
        line->setWordWrap(true);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setVisible(false);
    m_counters = new QLabel(this);
    m_counters->setObjectName(QStringLiteral("seriesCounters"));

    // Columns without "Karta" until start() sets them for the run.
    m_table = new QTableWidget(0, int(columnCaptions(false).size()), this);
    m_table->setObjectName(QStringLiteral("seriesTable"));
    m_table->setHorizontalHeaderLabels(columnCaptions(false));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto *buttons = new QHBoxLayout;
    m_start = addButton(buttons, "seriesStart", QStringLiteral("Rozpocznij"));
    m_stop = addButton(buttons, "seriesStop", QStringLiteral("Zakończ serię"));
    m_save = addButton(buttons, "seriesSave", QStringLiteral("Zapisz tabelę..."));
    buttons->addStretch();
    m_close = addButton(buttons, "seriesClose", QStringLiteral("Zamknij"));
    // Enter in the label field must not start or end anything.
    for (QPushButton *button : {m_chooseSheets, m_start, m_stop, m_save, m_close})
        button->setAutoDefault(false);
    // Stop makes sense only while a run goes on, Save only once the table has a row.
    m_stop->setEnabled(false);
    m_save->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_phase);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addWidget(m_counters);
    layout->addWidget(m_table);
    layout->addLayout(buttons);

    // A laptop's 1366×768 at 150 % leaves some 910×512: the table shrinks, the buttons stay on screen.
    const QSize room = screen()->availableGeometry().size() - QSize(40, 60);
    // E.g. 910×512 available less the 40×60 margin gives 870×452, which wins over 900×520 in both
    // directions.
    resize(QSize(900, 520).boundedTo(room));

    connect(m_chooseSheets, &QPushButton::clicked, this, &SeriesWindow::chooseSheetsFolder);
    connect(m_start, &QPushButton::clicked, this, &SeriesWindow::start);
    // Only asks the run to stop; the widgets come back in finish(), when the run signals finished.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_run)
            m_run->stop();
    });
    connect(m_save, &QPushButton::clicked, this, &SeriesWindow::saveReport);
    connect(m_close, &QPushButton::clicked, this, &SeriesWindow::reject);
    // While a run goes on each edit becomes the next module's label at once; before that, start()
    // passes the field's text.
    connect(m_label, &QLineEdit::textChanged, this, [this](const QString &label) {
        if (m_run)
            m_run->setNextLabel(label.trimmed());
    });
}

SeriesWindow::~SeriesWindow() = default;

// Closing (Escape, "Zamknij", the title bar) while a module is worked on
// asks first, as the main window does; agreed, the series ends as "Zakończ
// serię" ends it and the window stays with the module's row. While the
// series waits, nothing is half done: it ends, and the window closes.
void SeriesWindow::reject()
{
    // Without a run, or after it ended, there is nothing to interrupt.
    if (!m_run || m_run->phase() == SeriesRun::Phase::Ended) {
        QDialog::reject();
        return;
    }
    if (m_run->phase() == SeriesRun::Phase::Programming) {
        // Asks about the operation under way, or about programming when the session reports none;
        // on yes the run stops and the window stays open with the module's row.
        const OperationKind kind = m_run->session().runningOperation().value_or(OperationKind::Programming);
        openYesNoQuestion(this, Title, quitQuestion(kind), [this] {
            if (m_run)
                m_run->stop();
        });
        return;
    }
    // Queued, so the window closes only after finish() has shown how the run ended.
    connect(m_run.get(), &SeriesRun::finished, this, &QDialog::reject, Qt::QueuedConnection);
    m_run->stop();
}

QList<QWidget *> SeriesWindow::settingWidgets() const
{
    // m_start is among them so a second series cannot start over a running one; the label field is
    // not, as it is meant to be typed during the run.
    return {m_name, m_count, m_verify, m_setClock, m_sheets, m_chooseSheets, m_start};
}

bool SeriesWindow::writesSheets() const
{
    // Sheets are written only when the folder field holds more than blanks.
    return !m_sheets->text().trimmed().isEmpty();
}

// A folder that cannot take the sheets is said before any module is touched.
void SeriesWindow::start()
{
    const QString sheetsFolder = m_sheets->text().trimmed();
    // whySheetsFolderUnusable() gives a reason when the folder cannot be used, and then no run is
    // created at all.
    if (const auto refused = writesSheets() ? whySheetsFolderUnusable(sheetsFolder) : std::nullopt) {
        openMessageBox(this, QMessageBox::Warning, Title,
                       QStringLiteral("Nie można zapisać kart przekazania w folderze %1: %2.")
                           .arg(QDir::toNativeSeparators(sheetsFolder), *refused));
        return;
    }
    SeriesOptions options;
    options.name = m_name->text().trimmed();
    options.port = m_port;
    options.count = m_count->value();
    options.verify = m_verify->isChecked();
    options.setClock = m_setClock->isChecked();
    // Without a folder writeSheet stays empty; its being set or not also decides the "Karta"
    // column in showModule() and in the CSV.
    if (writesSheets())
        options.writeSheet = seriesSheetWriter(sheetsFolder, m_fileTitle, options);
    // Replaces any earlier run, and with it the connections made to that run; its rows are cleared
    // below.
    m_run = std::make_unique<SeriesRun>(m_settings, m_history, static_cast<UserInterface &>(*this), options);
    m_run->setNextLabel(m_label->text().trimmed());
    connect(m_run.get(), &SeriesRun::phaseChanged, this, &SeriesWindow::showPhase);
    connect(m_run.get(), &SeriesRun::moduleChanged, this, &SeriesWindow::showModule);
    connect(m_run.get(), &SeriesRun::warning, this, &SeriesWindow::showNotice);
    // An empty notice means the run's own phase text is shown again.
    connect(m_run.get(), &SeriesRun::notice, this, [this](const QString &text) {
        if (text.isEmpty())
            showPhase(m_run->phase());
        else
            m_phase->setText(text);
    });
    connect(m_run.get(), &SeriesRun::finished, this, &SeriesWindow::finish);
    // A failed module's traffic is in "Logi", to read or save.
    const CommunicationLog &seriesLog = m_run->session().log();
    // Every entry the series' session logs is copied into the main window's log; the lambda holds
    // a reference into the run, and the connection goes away with that log when the run is
    // replaced.
    connect(&seriesLog, &CommunicationLog::appended, this,
            [this, &seriesLog] { m_windowLog.keep(seriesLog.entries().last()); });
    for (QWidget *setting : settingWidgets())
        setting->setEnabled(false);
    m_stop->setEnabled(true);
    m_table->setRowCount(0);
    // The run's options decide the columns, so they are set before any row arrives.
    const QStringList captions = columnCaptions(writesSheets());
    m_table->setColumnCount(int(captions.size()));
    m_table->setHorizontalHeaderLabels(captions);
    showCounters();
    // Started last, once every signal is connected, so no early phase or module change is missed.
    m_run->start();
}

// The settings stay as they were: the next series starts with one click.
void SeriesWindow::finish()
{
    for (QWidget *setting : settingWidgets())
        setting->setEnabled(true);
    m_stop->setEnabled(false);
    // A run that produced no rows leaves nothing to save.
    m_save->setEnabled(m_table->rowCount() > 0);
    m_progress->setVisible(false);
    // A run cancelled at the password prompt never started, so there is no summary to give.
    m_phase->setText(m_run->wasCancelled() ? QStringLiteral("Nie podano hasła dostępu – seria nie rozpoczęta.")
                                           : seriesSummary(*m_run));
}

void SeriesWindow::showPhase(SeriesRun::Phase phase)
{
    // An empty text leaves the previous one on screen.
    const QString text = seriesPhaseText(*m_run);
    if (!text.isEmpty())
        m_phase->setText(text);
    // The label typed is the next module's: once it is taken, the field is free for the one after.
    if (phase == SeriesRun::Phase::Programming)
        m_label->clear();
}

void SeriesWindow::showModule(int index)
{
    // index is a position in the run's module list; a new index adds a row, a known one has its
    // row rewritten in place.
    const SeriesModule &module = m_run->modules().at(index);
    if (index >= m_table->rowCount())
        m_table->insertRow(index);
    const QStringList texts = rowTexts(module, bool(m_run->options().writeSheet));
    for (int column = 0; column < texts.size(); ++column)
        m_table->setItem(index, column, new QTableWidgetItem(texts.at(column)));
    // A failed module's whole row turns dark red, as no message box reports it.
    if (module.state == SeriesModule::State::Failed) {
        for (int column = 0; column < texts.size(); ++column)
            m_table->item(index, column)->setForeground(Qt::darkRed);
    }
    m_table->resizeColumnsToContents();
    m_table->scrollToItem(m_table->item(index, 0));
    m_save->setEnabled(true);
    showCounters();
}

void SeriesWindow::showCounters()
{
    QString text = QStringLiteral("Gotowe: %1    Nieudane: %2").arg(m_run->succeeded()).arg(m_run->failed());
    // Remaining is shown only when the run gives a count of zero or more.
    if (m_run->remaining() >= 0)
        text += QStringLiteral("    Pozostało: %1").arg(m_run->remaining());
    m_counters->setText(text);
}

void SeriesWindow::chooseSheetsFolder()
{
    // Starts in the typed folder, or in Documents when none is typed, climbing to a folder that
    // exists.
    const QString shown = existingFolderOf(writesSheets() ? m_sheets->text().trimmed()
                                                          : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QFileDialog *dialog = createFileDialog(this, QStringLiteral("Folder kart przekazania"), shown, QString(), false);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString &folder) { m_sheets->setText(QDir::toNativeSeparators(folder)); });
    dialog->open();
}

void SeriesWindow::saveReport()
{
    // Proposes the sheets folder when one is set, else the home folder, with a name built from the
    // series name and the settings file's title.
    const QString folder = existingFolderOf(writesSheets() ? m_sheets->text().trimmed() : QDir::homePath());
    const QString proposed =
        QDir(folder).filePath(seriesFileBaseName(m_run->options().name, m_fileTitle) + QStringLiteral(".csv"));
    QFileDialog *dialog = createFileDialog(this, QStringLiteral("Zapisz tabelę serii"), proposed,
                                           QStringLiteral("Raport CSV (*.csv)"), true);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        // Save is enabled only after a row exists, so m_run is set here; the CSV has the "Karta"
        // column exactly when the run wrote sheets.
        if (!writeFileAtomically(path, seriesReportCsv(m_run->modules(), bool(m_run->options().writeSheet))))
            openMessageBox(this, QMessageBox::Warning, Title,
                           QStringLiteral("Nie można zapisać pliku %1").arg(QDir::toNativeSeparators(path)));
    });
    dialog->open();
}

// A module's failure is said in its row; a message box would wait for a click between modules.
void SeriesWindow::showNotice(const QString &text)
{
    // Line breaks become spaces, so a multi-line message reads as one wrapped paragraph.
    m_status->setText(QString(text).replace(u'\n', u' '));
}

void SeriesWindow::showReport(const OperationReport &report)
{
    // A report whose closing message is empty leaves the status line as it is.
    if (const ClosingMessage message = closingMessage(report); !message.text.isEmpty())
        showNotice(message.text);
}

void SeriesWindow::setStatus(const QString &text)
{
    m_status->setText(text);
}

void SeriesWindow::setBusy(bool busy) { showBusy(*m_progress, busy); }

void SeriesWindow::setProgress(const OperationProgress &progress) { showProgress(*m_progress, progress); }

void SeriesWindow::askAccessPassword(std::function<void(std::optional<QString>)> done)
{
    PasswordDialog::ask(this, std::move(done));
}

} // namespace velmaro
