#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "app/qt_texts.h"

using namespace velmaro;

// The texts that Qt itself puts into the program's windows, as the program
// sets them up at start: Polish like the rest of the window.
class QtTextsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void textFieldMenuIsPolish();
    void settingsFileDialogIsPolish();
};

void QtTextsTest::initTestCase() { QVERIFY(installQtPolishTexts(*qApp)); }

void QtTextsTest::textFieldMenuIsPolish()
{
    QLineEdit field;
    field.setText(QStringLiteral("1234"));
    field.show();
    field.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&field));

    // A right click, then the context-menu request the platform makes of it.
    const QPoint at(5, 5);
    QTest::mouseClick(&field, Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, field.mapToGlobal(at));
    QCoreApplication::sendEvent(&field, &request);

    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QStringList captions;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            captions << action->text().section(u'\t', 0, 0);
    }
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

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_O, Qt::ControlModifier);

    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<QFileDialog *>()) && dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("lookInLabel"))->text(), QStringLiteral("Szukaj w:"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text(), QStringLiteral("Nazwa &pliku:"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("fileTypeLabel"))->text(), QStringLiteral("Pliki rodzaju:"));
    QPushButton *cancel = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Anuluj"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!dialog->isVisible() || dialog->isHidden());
}

QTEST_MAIN(QtTextsTest)
#include "tst_qt_texts.moc"
