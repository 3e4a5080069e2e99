#include "window_faults.h"

#include "config/module_history.h"
#include "line/communication_log.h"
#include "line/serial_link.h"
#include "operations/module_session.h"
#include "operations/operation_texts.h"
#include "support/pdf_text.h"
#include "support/timer_order.h"
#include "support/user_input.h"
#include "windows/series_window.h"

#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>

using namespace velmaro;
using namespace velmaro::faults;

namespace {

constexpr int SeriesPort = 9;
constexpr int SeriesMs = 90000;
constexpr int StartColumn = 2;
constexpr int SheetColumn = 6;

// Modules that leave soon after the window is done with them, each away
// long enough for the looks of a loaded machine to find the line empty.
QStringList seriesOfModules(int count, const QStringList &more = {})
{
    return QStringList{"--series", QString::number(count), "--series-stay", "1500", "--series-away", "2500"} + more;
}

// "Programowanie" > "Programowanie seryjne…", as with the mouse and keyboard.
void chooseSeriesCommand(WindowFixture &f)
{
    QMenuBar *bar = f.window->menuBar();
    auto *menu = f.window->findChild<QMenu *>(QStringLiteral("progg"));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QVERIFY(QTest::qWaitFor([menu] { return menu->isVisible(); }));
    auto *item = f.window->findChild<QAction *>(QStringLiteral("seria"));
    for (int step = 0; menu->activeAction() != item && step < menu->actions().size(); ++step)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
}

// The series window as the command opens it, past the checks before programming.
SeriesWindow *openSeriesWindow(WindowFixture &f)
{
    chooseSeriesCommand(f);
    f.passTheChecksBeforeProgramming();
    SeriesWindow *series = nullptr;
    if (!QTest::qWaitFor([&] { return (series = f.window->findChild<SeriesWindow *>()) && series->isVisible(); })
        || !QTest::qWaitForWindowActive(series))
        return nullptr;
    return series;
}

// Types into a field of the window, as after a click into it.
void typeInto(SeriesWindow *series, const char *name, const QString &text)
{
    auto *field = series->findChild<QWidget *>(QLatin1String(name));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

// "Rozpocznij", then the access password once, for the whole series.
void startSeries(SeriesWindow *series)
{
    QTest::mouseClick(series->findChild<QPushButton *>(QStringLiteral("seriesStart")), Qt::LeftButton);
    PasswordDialog *password = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (password = series->findChild<PasswordDialog *>()) && password->isVisible(); }));
    QTest::keyClicks(password->findChild<QLineEdit *>(QStringLiteral("Text1")), AccessPassword);
    QTest::mouseClick(password->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
}

bool seriesEnded(const SeriesWindow *series)
{
    return series->run() && series->run()->phase() == SeriesRun::Phase::Ended;
}

// A file dialog of the window answered by typing the whole path and Enter.
void answerFileDialog(QWidget *owner, const QString &path)
{
    QFileDialog *dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (dialog = owner->findChild<QFileDialog *>()) && dialog->isVisible(); }));
    QVERIFY(typeIntoFileDialog(dialog, path));
    QVERIFY(QTest::qWaitFor([&] { return !owner->findChild<QFileDialog *>(); }));
}

QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

// The fields of a CSV line; a quoted field may hold semicolons and doubled quotes.
QStringList csvFields(const QString &line)
{
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype at = 0; at < line.size(); ++at) {
        const QChar character = line.at(at);
        if (character == u'"' && quoted && at + 1 < line.size() && line.at(at + 1) == u'"')
            fields.last() += line.at(++at);
        else if (character == u'"')
            quoted = !quoted;
        else if (character == u';' && !quoted)
            fields << QString();
        else
            fields.last() += character;
    }
    return fields;
}

// The table saved: a header and each row's cells, the start with its date.
void verifySavedTable(const QString &path, const QTableWidget *table)
{
    const QByteArray bytes = readFileBytes(path);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), table->rowCount() + 1);
    QCOMPARE(csvFields(lines.at(0)).size(), table->columnCount());
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList saved = csvFields(lines.at(row + 1));
        QCOMPARE(saved.size(), table->columnCount());
        const QDateTime started = QDateTime::fromString(saved.at(StartColumn), Qt::ISODate);
        QCOMPARE(started.date(), QDate::currentDate());
        saved[StartColumn] = started.toString(QStringLiteral("HH:mm:ss"));
        QCOMPARE(saved, rowTexts(table, row));
    }
}

// What the modules got, the clock reads that look for them left out.
QList<QByteArray> commandsBesidesLooking(const Emulator &emulator)
{
    QList<QByteArray> commands = emulator.receivedCommands();
    commands.removeAll("U");
    return commands;
}

// The window as the README and the manual show it, when asked for (see scripts/series_screenshot.sh).
void keepScreenshot(QWidget *window)
{
    const QString folder = qEnvironmentVariable("VELMARO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(window->grab().save(QDir(folder).filePath(QStringLiteral("series.png"))));
}

} // namespace

// "Programowanie seryjne…" in the real window against velmaro-emu playing modules in turn.
class WindowSeriesTest : public QObject {
    Q_OBJECT

private slots:
    void seriesRunsWithRealKeys();
    void missingSheetsFolderIsSaidBeforeAnyModule();
    void stopEndsTheSeriesNeverHalfACommand_data();
    void stopEndsTheSeriesNeverHalfACommand();
    void closingDuringProgrammingAsksFirst_data();
    void closingDuringProgrammingAsksFirst();
    void cancelledPasswordLeavesTheWindowReadyForASeries();
    void defaultNameIsUniqueToTheSecond_data();
    void defaultNameIsUniqueToTheSecond();
};

void WindowSeriesTest::seriesRunsWithRealKeys()
{
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({SeriesPort, 0, QString()});
    Emulator modules(SeriesPort, seriesOfModules(2, {"--series-refuse", "2"}));
    QVERIFY(modules.start());
    QTemporaryDir scratch;
    const QDir sheets(scratch.filePath(QStringLiteral("karty")));
    QVERIFY(sheets.mkpath(QStringLiteral(".")));

    SeriesWindow *series = openSeriesWindow(f);
    QVERIFY(series);
    // Two modules, the first one labelled, a folder for the sheets; the name proposed is kept.
    auto *name = series->findChild<QLineEdit *>(QStringLiteral("seriesName"));
    QVERIFY(!name->text().isEmpty());
    typeInto(series, "seriesCount", QStringLiteral("2"));
    typeInto(series, "seriesLabel", QStringLiteral("Sklep przy Lipowej 3"));
    QTest::mouseClick(series->findChild<QPushButton *>(QStringLiteral("seriesSheetsChoose")), Qt::LeftButton);
    answerFileDialog(series, sheets.path());
    QCOMPARE(series->findChild<QLineEdit *>(QStringLiteral("seriesSheets"))->text(), QDir::toNativeSeparators(sheets.path()));
    startSeries(series);

    auto *table = series->findChild<QTableWidget *>(QStringLiteral("seriesTable"));
    QVERIFY2(QTest::qWaitFor([&] { return seriesEnded(series); }, SeriesMs),
             qPrintable(series->findChild<QLabel *>(QStringLiteral("seriesPhase"))->text()));
    QCOMPARE(table->rowCount(), 2);
    const QStringList first = rowTexts(table, 0);
    QCOMPARE(first.mid(0, 2), (QStringList{"1", "Sklep przy Lipowej 3"}));
    QCOMPARE(first.mid(4, 2), (QStringList{"zaprogramowany", "zgodne"}));
    const QStringList second = rowTexts(table, 1);
    QCOMPARE(second.mid(0, 2), (QStringList{"2", ""}));
    QCOMPARE(second.at(4), QStringLiteral("odmowa - błędne hasło dostępu"));
    QCOMPARE(series->findChild<QLabel *>(QStringLiteral("seriesCounters"))->text(),
             QStringLiteral("Gotowe: 1    Nieudane: 1    Pozostało: 0"));
    QCOMPARE(series->findChild<QLabel *>(QStringLiteral("seriesPhase"))->text(),
             QStringLiteral("Seria: gotowe 1, nieudane 1, pozostało 0"));
    // The sheet of the module programmed, named in its row; none for the refused one.
    QCOMPARE(table->columnCount(), 8);
    QCOMPARE(table->horizontalHeaderItem(SheetColumn)->text(), QStringLiteral("Karta"));
    QCOMPARE(sheets.entryList(QDir::Files), QStringList{first.at(SheetColumn)});
    QVERIFY2(first.at(SheetColumn).endsWith(QStringLiteral("-001-Sklep przy Lipowej 3.pdf")), qPrintable(first.at(SheetColumn)));
    QVERIFY(pdfText(sheets.filePath(first.at(SheetColumn))).text.contains(QStringLiteral("moduł nr 1, Sklep przy Lipowej 3")));
    QCOMPARE(second.at(SheetColumn), QString());
    // Nothing waits for a click between modules.
    QVERIFY(f.messageBoxes().isEmpty());
    // The series' commands, the looks among them, are in "Logi".
    const QString logged = f.window->session().log().text();
    QVERIFY2(logged.contains(QStringLiteral("[Obecność modułu] → U<CR>")) && logged.contains(QStringLiteral("[Programowanie] → CLEAR<CR>"))
                 && logged.contains(QStringLiteral("[Odczyt] → GET<CR>")),
             qPrintable(logged.right(2000)));
    keepScreenshot(series);

    // The programming and its read-back are kept with the series, the number and the label.
    const QList<HistoryEntry> kept = f.window->history().entries();
    QCOMPARE(kept.size(), 2);
    for (const HistoryEntry &entry : kept) {
        QCOMPARE(entry.series, name->text());
        QCOMPARE(entry.seriesNumber, 1);
        QCOMPARE(entry.label, QStringLiteral("Sklep przy Lipowej 3"));
    }

    // "Zapisz tabelę...": what the table shows, as CSV.
    QTest::mouseClick(series->findChild<QPushButton *>(QStringLiteral("seriesSave")), Qt::LeftButton);
    const QString saved = scratch.filePath(QStringLiteral("tabela.csv"));
    answerFileDialog(series, saved);
    verifySavedTable(saved, table);

    QTest::mouseClick(series->findChild<QPushButton *>(QStringLiteral("seriesClose")), Qt::LeftButton);
    QTRY_VERIFY(!f.window->findChild<SeriesWindow *>());
}

// No module is programmed without its sheet: the folder is judged at "Rozpocznij".
void WindowSeriesTest::missingSheetsFolderIsSaidBeforeAnyModule()
{
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({SeriesPort, 0, QString()});
    QTemporaryDir scratch;
    const QString missing = scratch.filePath(QStringLiteral("karty"));
    SeriesWindow *series = openSeriesWindow(f);
    QVERIFY(series);
    typeInto(series, "seriesSheets", missing);
    QTest::mouseClick(series->findChild<QPushButton *>(QStringLiteral("seriesStart")), Qt::LeftButton);

    QMessageBox *warning = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (warning = series->findChild<QMessageBox *>()) && warning->isVisible(); }));
    QCOMPARE(warning->text(), QStringLiteral("Nie można zapisać kart przekazania w folderze %1: nie ma takiego folderu.")
                                  .arg(QDir::toNativeSeparators(missing)));
    QVERIFY(!series->run());
    QVERIFY(!series->findChild<PasswordDialog *>());
    QVERIFY(series->findChild<QPushButton *>(QStringLiteral("seriesStart"))->isEnabled());
}

void WindowSeriesTest::stopEndsTheSeriesNeverHalfACommand_data()
{
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<int>("commandsBeforeStop");  // whole commands the module got, the looks for it included
    QTest::addColumn<QString>("ended");           // the summary
    QTest::addColumn<QString>("result");          // module 1's; empty: no row

    // No module answers: the window is looking for the first one.
    QTest::newRow("while waiting") << QStringList{"--silent"} << 2
                                   << "Seria: gotowe 0, nieudane 0, pozostało 3 (zakończona przed czasem)" << "";
    // Pressed after "CLEAR" and a few records: the row says what the module may hold.
    QTest::newRow("while programming") << seriesOfModules(3) << 6
                                       << "Seria: gotowe 0, nieudane 1, pozostało 2 (zakończona przed czasem)"
                                       << "przerwany";
}

// "Zakończ serię" with the mouse: the command going out is finished, nothing follows it.
void WindowSeriesTest::stopEndsTheSeriesNeverHalfACommand()
{
    QFETCH(QStringList, emulatorArguments);
    QFETCH(int, commandsBeforeStop);
    QFETCH(QString, ended);
    QFETCH(QString, result);
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({SeriesPort, 0, QString()});
    Emulator modules(SeriesPort, emulatorArguments);
    QVERIFY(modules.start());
    SeriesWindow *series = openSeriesWindow(f);
    QVERIFY(series);
    typeInto(series, "seriesCount", QStringLiteral("3"));
    startSeries(series);

    QVERIFY(QTest::qWaitFor([&] { return modules.receivedCommands().size() >= commandsBeforeStop; }, SeriesMs));
    auto *stop = series->findChild<QPushButton *>(QStringLiteral("seriesStop"));
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return seriesEnded(series); }, SeriesMs));

    QCOMPARE(series->findChild<QLabel *>(QStringLiteral("seriesPhase"))->text(), ended);
    QVERIFY(!stop->isEnabled());
    auto *table = series->findChild<QTableWidget *>(QStringLiteral("seriesTable"));
    QCOMPARE(table->rowCount(), result.isEmpty() ? 0 : 1);
    if (!result.isEmpty())
        QCOMPARE(rowTexts(table, 0).at(4), result);
    QCOMPARE(series->findChild<QPushButton *>(QStringLiteral("seriesSave"))->isEnabled(), !result.isEmpty());

    // Nothing follows the end: no look, no command, however long a look's interval or a watchdog would take.
    // The run is the window's to change; the test only listens to its line.
    QSignalSpy sent(&const_cast<SeriesRun *>(series->run())->session().link(), &SerialLink::commandSent);
    QVERIFY(passTimersDueWithin(SeriesOptions().pollMs + SerialLink::DefaultAnswerMs));
    QVERIFY(sent.isEmpty());
    QVERIFY(seriesEnded(series));
    // Every command the module got is one the window meant, whole.
    modules.stop();
    const QList<QByteArray> received = commandsBesidesLooking(modules);
    const QList<QByteArray> programming = programmingSequence(f.values(), {3, 10}, AccessPassword);
    QCOMPARE(received, programming.mid(0, received.size()));
    QVERIFY(received.size() < programming.size());
}

void WindowSeriesTest::closingDuringProgrammingAsksFirst_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Escape") << QStringLiteral("Escape");
    QTest::newRow("Zamknij") << QStringLiteral("Zamknij");
    QTest::newRow("close button") << QStringLiteral("close button");
}

// Asked as the main window asks; "Tak" ends the series as "Zakończ serię"
// does, and the window stays with the module's row.
void WindowSeriesTest::closingDuringProgrammingAsksFirst()
{
    QFETCH(QString, way);
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({SeriesPort, 0, QString()});
    Emulator modules(SeriesPort, seriesOfModules(3));
    QVERIFY(modules.start());
    SeriesWindow *series = openSeriesWindow(f);
    QVERIFY(series);
    typeInto(series, "seriesCount", QStringLiteral("3"));
    startSeries(series);
    QVERIFY(QTest::qWaitFor([&] { return commandsBesidesLooking(modules).size() >= 6; }, SeriesMs));

    if (way == u"Escape")
        QTest::keyClick(series, Qt::Key_Escape);
    else if (way == u"Zamknij")
        QTest::mouseClick(series->findChild<QPushButton *>(QStringLiteral("seriesClose")), Qt::LeftButton);
    else
        series->close();
    QMessageBox *question = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (question = series->findChild<QMessageBox *>()) && question->isVisible(); }));
    QCOMPARE(question->text(), quitQuestion(OperationKind::Programming));
    QCOMPARE(question->defaultButton()->text(), QStringLiteral("&Nie"));
    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);

    QVERIFY(QTest::qWaitFor([&] { return seriesEnded(series); }, SeriesMs));
    QVERIFY(series->isVisible());
    auto *table = series->findChild<QTableWidget *>(QStringLiteral("seriesTable"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(rowTexts(table, 0).at(4), QStringLiteral("przerwany"));
    QVERIFY2(rowTexts(table, 0).last().contains(QStringLiteral("Pamięć modułu została wyczyszczona")),
             qPrintable(rowTexts(table, 0).last()));
    QVERIFY(series->findChild<QPushButton *>(QStringLiteral("seriesStart"))->isEnabled());
    modules.stop();
    const QList<QByteArray> received = commandsBesidesLooking(modules);
    const QList<QByteArray> programming = programmingSequence(f.values(), {3, 10}, AccessPassword);
    QCOMPARE(received, programming.mid(0, received.size()));
}

// Escape at the password, then the same settings once more: a series runs.
void WindowSeriesTest::cancelledPasswordLeavesTheWindowReadyForASeries()
{
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({SeriesPort, 0, QString()});
    Emulator modules(SeriesPort);
    QVERIFY(modules.start());
    SeriesWindow *series = openSeriesWindow(f);
    QVERIFY(series);
    typeInto(series, "seriesCount", QStringLiteral("1"));
    auto *start = series->findChild<QPushButton *>(QStringLiteral("seriesStart"));
    QTest::mouseClick(start, Qt::LeftButton);
    PasswordDialog *password = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (password = series->findChild<PasswordDialog *>()) && password->isVisible(); }));
    QTest::keyClick(password, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return seriesEnded(series); }, SeriesMs));
    QCOMPARE(series->findChild<QLabel *>(QStringLiteral("seriesPhase"))->text(),
             QStringLiteral("Nie podano hasła dostępu – seria nie rozpoczęta."));
    QVERIFY(start->isEnabled());
    QVERIFY(series->findChild<QSpinBox *>(QStringLiteral("seriesCount"))->isEnabled());
    QCOMPARE(series->findChild<QSpinBox *>(QStringLiteral("seriesCount"))->value(), 1);

    startSeries(series);
    QVERIFY(QTest::qWaitFor([&] { return seriesEnded(series); }, SeriesMs));
    QCOMPARE(series->findChild<QLabel *>(QStringLiteral("seriesPhase"))->text(),
             QStringLiteral("Seria: gotowe 1, nieudane 0, pozostało 0"));
}

void WindowSeriesTest::defaultNameIsUniqueToTheSecond_data()
{
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("proposed");
    const QString plain = QStringLiteral("sklep 2026-12-14 08:00:05");
    QTest::newRow("history empty") << QStringList{} << plain;
    QTest::newRow("another second") << QStringList{QStringLiteral("sklep 2026-12-14 08:00:04")} << plain;
    QTest::newRow("same second") << QStringList{plain} << plain + QStringLiteral(" (2)");
    QTest::newRow("same second twice") << QStringList{plain, plain + QStringLiteral(" (2)")} << plain + QStringLiteral(" (3)");
}

// A series started in the second of one the history knows gets a counter.
void WindowSeriesTest::defaultNameIsUniqueToTheSecond()
{
    QFETCH(const QStringList, kept);
    QFETCH(const QString, proposed);
    QTemporaryDir scratch;
    ModuleHistory history(scratch.filePath(QStringLiteral("historia")));
    for (const QString &series : kept) {
        history.setSeriesMark(SeriesMark{series, 1, QString()});
        QVERIFY(history.keep(HistoryKind::Programmed, "ustawienia", QStringLiteral("COM8"), QStringLiteral("OK")));
    }
    const QDateTime now(QDate(2026, 12, 14), QTime(8, 0, 5));
    QCOMPARE(defaultSeriesName(QStringLiteral("sklep"), history, now), proposed);
}

QTEST_MAIN(WindowSeriesTest)
#include "tst_window_series.moc"
