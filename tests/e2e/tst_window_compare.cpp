/*
 * Tests the window's compare dialog, first the settings on screen against a saved settings file,
 * then that file against the module as velmaro-emu returns it after a password prompt. tableRows
 * flattens each difference row into "name|before|after", so results are compared as text. The test
 * also checks what the count label says was left out, that choosing a new side clears old results,
 * and that closing the dialog deletes it.
 */
#include "app/window_files.h"
#include "window_faults.h"

#include "support/user_input.h"
#include "windows/compare_dialog.h"

#include <QAction>
#include <QPointer>
#include <QTableWidget>

using namespace velmaro;
using namespace velmaro::faults;

namespace {

// Time allowed for the module read to produce a result.
constexpr int ReadMs = 30000;

// Joins the first three columns of each row, for example "PIN|43219|4321".
QStringList tableRows(const QTableWidget *table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, 0)->text() + u'|' + table->item(row, 1)->text() + u'|' + table->item(row, 2)->text();
    return rows;
}

} // namespace

// "Porównaj..." in the window: the screen against a file, a file against
// the module read on demand (velmaro-emu holding a cleared module).
class WindowCompareTest : public QObject {
    Q_OBJECT

private slots:
    void screenFileAndModule();
};

void WindowCompareTest::screenFileAndModule()
{
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 0, QString()});
    const QString path = f.folder.filePath(QStringLiteral("klient.ust"));
    // The file is saved from the fixture's values before any edit, so it keeps the PIN that was on
    // screen at that moment.
    QVERIFY(saveSettingsFile(f.values(), path));
    // The open dialog is replaced by a callback that picks the saved file.
    f.window->files().chooseOpenPath = [path](const WindowFiles::PathChosen &chosen) { chosen(path); };
    // After this key the screen's PIN reads 43219 while the file keeps 4321, the single difference
    // expected below.
    QTest::keyClicks(f.control(QStringLiteral("Text6")), QStringLiteral("9"));

    f.window->findChild<QAction *>(QStringLiteral("porownaj"))->trigger();
    auto *dialog = f.window->findChild<CompareDialog *>();
    QVERIFY(dialog);
    auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("differences"));
    auto *count = dialog->findChild<QLabel *>(QStringLiteral("count"));
    auto *compare = dialog->findChild<QPushButton *>(QStringLiteral("compare"));
    QVERIFY(pickListItem(dialog->findChild<QComboBox *>(QStringLiteral("before")), QStringLiteral("Ustawienia na ekranie")));
    QVERIFY(pickListItem(dialog->findChild<QComboBox *>(QStringLiteral("after")), QStringLiteral("Plik ustawień...")));
    QTest::mouseClick(compare, Qt::LeftButton);
    QCOMPARE(tableRows(table), QStringList{"PIN|43219|4321"});
    // The password is never compared, and says so.
    QCOMPARE(count->text(), QStringLiteral("Różnice: 1\nNie porównano: Hasło – hasła nie porównuje się ani nie pokazuje"));
    // The file chosen is named beside its side.
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("afterOrigin"))->text(), QStringLiteral("klient.ust"));
    // A new choice leaves no results of the old one standing.
    QVERIFY(pickListItem(dialog->findChild<QComboBox *>(QStringLiteral("after")), QStringLiteral("Moduł (odczyt)")));
    // Switching the "after" side clears the table, the count and the origin label.
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(count->text(), QString());
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("afterOrigin"))->text(), QString());

    // The emulator's PIN equals the file's, so PIN must not appear among the module differences.
    Emulator emulator(Port, {"--pin", "4321"});
    QVERIFY(emulator.start());
    QVERIFY(pickListItem(dialog->findChild<QComboBox *>(QStringLiteral("before")), QStringLiteral("Plik ustawień...")));
    QVERIFY(pickListItem(dialog->findChild<QComboBox *>(QStringLiteral("after")), QStringLiteral("Moduł (odczyt)")));
    QTest::mouseClick(compare, Qt::LeftButton);
    PasswordDialog *password = nullptr;
    // Polls until the read asks for the access password; the extra parentheses mark the assignment
    // as intended.
    QTRY_VERIFY((password = f.window->findChild<PasswordDialog *>()));
    QTest::keyClicks(password->findChild<QLineEdit *>(QStringLiteral("Text1")), AccessPassword);
    QTest::mouseClick(password->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
    // The count label starts with "Różnice:" only once the read has ended and the comparison is
    // shown.
    QTRY_VERIFY_WITH_TIMEOUT(count->text().startsWith(QStringLiteral("Różnice:")), ReadMs);
    const QStringList rows = tableRows(table);
    QVERIFY(rows.contains(QStringLiteral("Abonent 1 – Numer telefonu|+48601234567|+48")));
    QVERIFY(rows.contains(QStringLiteral("Czasy testów – [A]|07:30|wyłączony")));
    QVERIFY(rows.contains(QStringLiteral("Reakcja 3 – Treść SMS|Alarm wejście źródło|")));
    QVERIFY(rows.contains(QStringLiteral("Funkcje specjalne – OUT2 (SYRENA) – czas|120|20")));
    // The module sent its PIN, the file's: compared, and the same.
    QVERIFY(!rows.join(u'\n').contains(QStringLiteral("PIN|")));
    // The count equals the number of table rows, and the note names the password as left out
    // because the module does not send it back.
    QCOMPARE(count->text(), QStringLiteral("Różnice: %1\nNie porównano: Hasło – moduł go nie odsyła").arg(rows.size()));
    // The screen is not touched by the read.
    QCOMPARE(f.values().simPin, QStringLiteral("43219"));
    // Every value whole: the columns are as wide as what they hold.
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < table->rowCount(); ++row)
            QVERIFY(table->columnWidth(column) >= table->fontMetrics().horizontalAdvance(table->item(row, column)->text()));
    }

    auto *close = dialog->findChild<QPushButton *>(QStringLiteral("close"));
    QCOMPARE(close->text(), QStringLiteral("Zamknij"));
    // A QPointer becomes null once the dialog is deleted, which the loop below waits for.
    const QPointer<CompareDialog> closing(dialog);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!closing);
}

FAULTS_TEST_MAIN(WindowCompareTest)
#include "tst_window_compare.moc"
