/*
 * Checks that the manual's markdown table of menus, commands and shortcuts matches the window's
 * menu bar, and that it lists the key of the window's "Logi" button. Both sides are reduced to
 * "menu|command|shortcut" strings in sets. The sets are compared by difference in both directions,
 * so each mismatch is reported by name. Manual rows with an empty menu cell stand for buttons and
 * are left out of the menu comparison.
 */
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "support/core_texts.h"

using namespace velmaro;

namespace {

// "Menu|command|shortcut", so that both sides compare as plain lines.
QString entry(const QString &menu, const QString &command, const QString &shortcut)
{
    // For example, entry("Plik", "Odczyt", "Ctrl+R") gives "Plik|Odczyt|Ctrl+R"; an empty menu
    // gives a string that starts with '|', which is how button rows are told apart later.
    return QStringList{menu, command, shortcut}.join(u'|');
}

// The rows of the manual's table "Menu | Polecenie – what it does | Skrót".
QSet<QString> manualMenuTable()
{
    const QString manual = QString::fromUtf8(readFileBytes(QStringLiteral(VELMARO_SOURCE_DIR "/data/manual/instrukcja_mini.md")));
    // Without the header row the result is empty, which the tests report as a missing table.
    const qsizetype start = manual.indexOf(QStringLiteral("| Menu | Polecenie | Skrót |"));
    if (start < 0)
        return {};
    QSet<QString> rows;
    const QStringList lines = manual.mid(start).split(u'\n');
    // Skipping two lines passes over the header and the dashed separator; the table ends at the
    // first line that does not start with '|'.
    for (const QString &line : lines.mid(2)) {
        if (!line.startsWith(u'|'))
            break;
        const QStringList cells = line.split(u'|');
        // "| Plik | Odczyt – reads | Ctrl+R |" splits into five cells, with empty first and last
        // cells; shorter lines are skipped.
        if (cells.size() < 5)
            continue;
        // Only the text before " – " is the command, so the manual's description never takes part
        // in the comparison.
        const QString command = cells.at(2).section(QStringLiteral(" – "), 0, 0).trimmed();
        rows.insert(entry(cells.at(1).trimmed(), command, cells.at(3).trimmed()));
    }
    return rows;
}

// Every command of the window's menu bar, found through its widgets. A
// caption names its key after a tab: "&Odczyt\tCtrl+R".
QSet<QString> windowMenus(const MainWindow &window)
{
    QSet<QString> rows;
    const QMenuBar *bar = window.findChild<QMenuBar *>();
    for (const QAction *item : bar->actions()) {
        if (!item->menu())
            continue;
        // Mnemonic ampersands are dropped so "&Plik" matches the manual's "Plik".
        const QString menu = item->text().remove(u'&');
        for (const QAction *command : item->menu()->actions()) {
            if (command->isSeparator())
                continue;
            const QString caption = command->text().remove(u'&');
            // "&Odczyt\tCtrl+R" gives "Odczyt" and "Ctrl+R"; without a tab the shortcut is empty,
            // which matches an empty "Skrót" cell.
            rows.insert(entry(menu, caption.section(u'\t', 0, 0), caption.section(u'\t', 1)));
        }
    }
    return rows;
}

} // namespace

// The manual's table of menus and shortcuts against the window a user sees.
class ManualMenusTest : public QObject {
    Q_OBJECT
private slots:
    void manualNamesEveryMenuCommandAndItsKey();
    void manualNamesTheLogButtonsKey();
};

void ManualMenusTest::manualNamesEveryMenuCommandAndItsKey()
{
    QTemporaryDir folder;
    const MainWindow window{FileLocations(folder.path())};
    const QSet<QString> inWindow = windowMenus(window);
    // A menu bar with ten commands or fewer fails here, before any comparison is made.
    QVERIFY(inWindow.size() > 10);
    QSet<QString> inManual = manualMenuTable();
    QVERIFY2(!inManual.isEmpty(), "no menu table in the manual");
    // Rows without a menu are the window's buttons.
    inManual.removeIf([](const QString &row) { return row.startsWith(u'|'); });

    QStringList missing = (inWindow - inManual).values();
    QStringList extra = (inManual - inWindow).values();
    // The lists are sorted so the failure messages list names in a stable order.
    missing.sort();
    extra.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the manual: ") + missing.join(QStringLiteral(", "))));
    QVERIFY2(extra.isEmpty(), qPrintable(QStringLiteral("not in the window: ") + extra.join(QStringLiteral(", "))));
}

void ManualMenusTest::manualNamesTheLogButtonsKey()
{
    QTemporaryDir folder;
    const MainWindow window{FileLocations(folder.path())};
    const QList<QPushButton *> buttons = window.findChildren<QPushButton *>();
    QVERIFY(std::any_of(buttons.begin(), buttons.end(), [](const QPushButton *button) { return button->text() == u"Logi"; }));
    // Checks the row "|Okno komunikacji (Logi)|Ctrl+L", one of the menu-less rows that the other
    // test removes.
    QVERIFY(manualMenuTable().contains(entry(QString(), QStringLiteral("Okno komunikacji (Logi)"), QStringLiteral("Ctrl+L"))));
}

QTEST_MAIN(ManualMenusTest)
#include "tst_manual_menus.moc"
