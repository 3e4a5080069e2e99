/*
 * Checks that installQtPolishTexts, run once in initTestCase before the other slots, turns the
 * texts Qt builds itself into Polish. It covers the line edit's context menu, the file dialog's
 * labels and list columns, and the overwrite question of "save settings as". It also checks that
 * the program's own yes/no boxes use the same captions as Qt's. Each window test builds its own
 * MainWindow over a temporary folder and finds dialogs with findChild. The tests drive them with
 * QTest keys and clicks, and the QTRY_ macros poll while dialogs, menus and model rows appear
 * later from the event loop.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QFileInfo>
#include <QTest>

#include "app/main_window.h"
#include "app/qt_texts.h"
#include "config/configuration.h"
#include "config/settings_file.h"
#include "windows/message_box.h"
#include "support/core_texts.h"

using namespace velmaro;

// The texts that Qt itself puts into the program's windows, as the program
// sets them up at start: Polish like the rest of the window.
class QtTextsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void textFieldMenuIsPolish();
    void settingsFileDialogIsPolish();
    void saveAsAsksBeforeReplacing();
    void ownQuestionsAnswerAsQtsDo();
};

// Every later slot relies on the translations installed here; if this check fails, QtTest runs
// none of them.
void QtTextsTest::initTestCase() { QVERIFY(installQtPolishTexts(*qApp)); }

void QtTextsTest::textFieldMenuIsPolish()
{
    QLineEdit field;
    field.setText(QStringLiteral("1234"));
    field.show();
    field.activateWindow();
    // The field must be the active window so the click and the menu request reach it.
    QVERIFY(QTest::qWaitForWindowActive(&field));

    // A right click, then the context-menu request the platform makes of it.
    const QPoint at(5, 5);
    QTest::mouseClick(&field, Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, field.mapToGlobal(at));
    QCoreApplication::sendEvent(&field, &request);

    QMenu *menu = nullptr;
    // The assignment inside the polled condition keeps the popup that finally shows up.
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QStringList captions;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            captions << action->text().section(u'\t', 0, 0);
    }
    // The menu is closed before the comparison so a failing check does not leave the popup open.
    menu->close();
    QCOMPARE(captions, (QStringList{"&Cofnij", "&Przywróć", "W&ytnij", "S&kopiuj", "&Wklej", "Usuń", "Zaznacz wszystko"}));
}

void QtTextsTest::settingsFileDialogIsPolish()
{
    QTemporaryDir folder;
    MainWindow window{FileLocations(folder.path())};
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Ctrl+O goes to whichever widget has focus, falling back to the window, so the shortcut is
    // handled as a user's key press would be.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_O, Qt::ControlModifier);

    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<QFileDialog *>()) && dialog->isVisible());
    // The labels are looked up by the object names Qt's widget-based file dialog gives them.
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("lookInLabel"))->text(), QStringLiteral("Szukaj w:"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text(), QStringLiteral("Nazwa &pliku:"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("fileTypeLabel"))->text(), QStringLiteral("Pliki rodzaju:"));

    // Sizes, dates and kinds of file in Polish too, whatever the system's language.
    QVERIFY(writeFileBytes(folder.filePath(QStringLiteral("notatka.txt")), QByteArray(1500, 'x')));
    dialog->setNameFilter(QStringLiteral("*.txt"));
    dialog->setDirectory(folder.path());
    auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(list);
    // Returns -1 until the dialog's file model has listed the new file, which happens after
    // setDirectory returns.
    const auto row = [list] {
        const QModelIndex root = list->rootIndex();
        for (int n = 0; n < list->model()->rowCount(root); ++n) {
            if (list->model()->index(n, 0, root).data().toString() == u"notatka.txt")
                return n;
        }
        return -1;
    };
    QTRY_VERIFY(row() >= 0);
    // The row is looked up again on each call, since the model may reorder rows while it fills in.
    const auto cell = [list, &row](int column) {
        return list->model()->index(row(), column, list->rootIndex()).data().toString();
    };
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    // The expected size comes from a fixed Polish locale, so the check holds whatever the system
    // locale is.
    QCOMPARE(cell(1), polish.formattedDataSize(1500));
    QVERIFY(cell(1).contains(u','));
    // The file type text may be filled in after the row appears, hence the polling.
    QTRY_COMPARE(cell(2), QStringLiteral("Zwykły dokument tekstowy"));
    QCOMPARE(cell(3), polish.toString(QFileInfo(folder.filePath(QStringLiteral("notatka.txt"))).lastModified(),
                                      QLocale::ShortFormat));
    QCOMPARE(list->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Data modyfikacji"));
    // Kind and date shown whole, not "Zw…wy", "13.12.2…6".
    for (const int column : {2, 3})
        QTRY_VERIFY2(list->columnWidth(column) > list->fontMetrics().horizontalAdvance(cell(column)), qPrintable(cell(column)));

    QPushButton *cancel = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Anuluj"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!dialog->isVisible() || dialog->isHidden());
}

// "Zapisz ustawienia jako" onto a file that exists: Qt's own question, in
// Polish; "Nie" keeps the file, "Tak" replaces it. The name is checked with
// the extension the save adds.
void QtTextsTest::saveAsAsksBeforeReplacing()
{
    QTemporaryDir folder;
    MainWindow window{FileLocations(folder.path())};
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QString path = folder.filePath(QStringLiteral("klient.ust"));
    const QByteArray customers = QByteArray("klienta\r\n");
    QVERIFY(writeFileBytes(path, customers));
    // The new PIN makes the encoded settings differ from the file's old bytes, so a replacement
    // shows in the file.
    window.configuration().edit([](ModuleConfig &values) { values.simPin = QStringLiteral("1111"); });

    // "Nie" must come first: it leaves the old bytes to check, and "Tak" then overwrites them.
    for (const QString &answer : {QStringLiteral("Nie"), QStringLiteral("Tak")}) {
        window.findChild<QAction *>(QStringLiteral("zapiszustjako"))->trigger();
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QFileDialog *>()) && dialog->isVisible());
        dialog->setDirectory(folder.path());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Only "klient" is typed; the question must still name "klient.ust", the name with the
        // extension added by the save.
        name->clear();
        QTest::keyClicks(name, QStringLiteral("klient"));

        // Qt asks in a modal box of its own, answered once it shows.
        QString asked;
        // The zero-delay callback runs from the event loop the modal question starts inside the
        // Return key press, so it finds the box as the active modal widget. If no box shows,
        // "asked" stays empty and the check below fails.
        QTimer::singleShot(0, this, [&asked, &answer] {
            auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!question)
                return;
            asked = question->text();
            for (QAbstractButton *button : question->buttons()) {
                // Captions carry mnemonics such as "&Tak", so the ampersand is removed before
                // matching the plain answer.
                if (button->text().remove(u'&') == answer)
                    button->click();
            }
        });
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY2(asked.contains(QStringLiteral("klient.ust")) && asked.contains(QStringLiteral("istnieje")),
                 qPrintable(asked));
        if (answer == u"Nie") {
            // After "Nie" the file dialog stays open with the file untouched; it is rejected so
            // the next round opens a fresh one.
            QVERIFY(dialog->isVisible());
            QCOMPARE(readFileBytes(path), customers);
            dialog->reject();
        } else {
            // After "Tak" the dialog is gone and the file holds exactly the encoded current
            // settings.
            QTRY_VERIFY(!window.findChild<QFileDialog *>());
            QCOMPARE(readFileBytes(path), encodeSettings(window.configuration().values()));
        }
    }
}

// The program's own Yes/No questions name their answers as Qt's own do,
// the letters underlined: Alt+N answers "Nie", Alt+T "Tak".
void QtTextsTest::ownQuestionsAnswerAsQtsDo()
{
    // Qt's own question box serves as the reference for the captions.
    QMessageBox qts(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(qts.button(QMessageBox::Yes)->text(), QStringLiteral("&Tak"));
    QCOMPARE(qts.button(QMessageBox::No)->text(), QStringLiteral("&Nie"));

    for (const Qt::Key key : {Qt::Key_N, Qt::Key_T}) {
        bool yes = false;
        QPointer<QMessageBox> question =
            openYesNoQuestion(nullptr, QStringLiteral("Velmaro"), QStringLiteral("Usunąć?"), [&yes] { yes = true; });
        QCOMPARE(question->button(QMessageBox::Yes)->text(), qts.button(QMessageBox::Yes)->text());
        QCOMPARE(question->button(QMessageBox::No)->text(), qts.button(QMessageBox::No)->text());
        question->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(question));
        QTest::keyClick(question, key, Qt::AltModifier);
        // The QPointer turns null once the box is deleted after an answer, which is what this
        // waits for.
        QTRY_VERIFY(!question);
        // Alt+N must leave "yes" false; only Alt+T sets it.
        QCOMPARE(yes, key == Qt::Key_T);
    }
}

QTEST_MAIN(QtTextsTest)
#include "tst_qt_texts.moc"
