#include "window_faults.h"

#include "config/module_history.h"
#include "windows/series_window.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTableWidget>

using namespace velmaro;
using namespace velmaro::faults;

namespace {

constexpr int SeriesPort = 9;
constexpr int SeriesMs = 90000;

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

QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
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
};

void WindowSeriesTest::seriesRunsWithRealKeys()
{
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({SeriesPort, 0, QString()});
    Emulator modules(SeriesPort, {"--series", "2", "--series-refuse", "2", "--series-stay", "1500", "--series-away",
                                  "1000"});
    QVERIFY(modules.start());

    chooseSeriesCommand(f);
    f.passTheChecksBeforeProgramming();
    SeriesWindow *series = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (series = f.window->findChild<SeriesWindow *>()) && series->isVisible(); }));
    QVERIFY(QTest::qWaitForWindowActive(series));

    // Two modules, the first one labelled; the name proposed is kept.
    auto *name = series->findChild<QLineEdit *>(QStringLiteral("seriesName"));
    QVERIFY(!name->text().isEmpty());
    auto *count = series->findChild<QSpinBox *>(QStringLiteral("seriesCount"));
    count->setFocus();
    QTest::keyClick(count, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(count, QStringLiteral("2"));
    auto *label = series->findChild<QLineEdit *>(QStringLiteral("seriesLabel"));
    label->setFocus();
    QTest::keyClicks(label, QStringLiteral("Sklep przy Lipowej 3"));
    QTest::mouseClick(series->findChild<QPushButton *>(QStringLiteral("seriesStart")), Qt::LeftButton);

    // The access password once, for the whole series.
    PasswordDialog *password = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (password = series->findChild<PasswordDialog *>()) && password->isVisible(); }));
    QTest::keyClicks(password->findChild<QLineEdit *>(QStringLiteral("Text1")), AccessPassword);
    QTest::mouseClick(password->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);

    auto *table = series->findChild<QTableWidget *>(QStringLiteral("seriesTable"));
    QVERIFY(QTest::qWaitFor([&] { return series->run() && series->run()->phase() == SeriesRun::Phase::Ended; },
                            SeriesMs));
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
    // Nothing waits for a click between modules.
    QVERIFY(f.messageBoxes().isEmpty());
    keepScreenshot(series);

    // The programming and its read-back are kept with the series, the number and the label.
    const QList<HistoryEntry> kept = f.window->history().entries();
    QCOMPARE(kept.size(), 2);
    for (const HistoryEntry &entry : kept) {
        QCOMPARE(entry.series, name->text());
        QCOMPARE(entry.seriesNumber, 1);
        QCOMPARE(entry.label, QStringLiteral("Sklep przy Lipowej 3"));
    }

    QTest::mouseClick(series->findChild<QPushButton *>(QStringLiteral("seriesClose")), Qt::LeftButton);
    QTRY_VERIFY(!f.window->findChild<SeriesWindow *>());
}

QTEST_MAIN(WindowSeriesTest)
#include "tst_window_series.moc"
