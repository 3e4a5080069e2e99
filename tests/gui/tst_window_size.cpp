#include "app/main_window.h"
#include "support/main_window_fixture.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QtTest>

using namespace velmaro;

// On a screen with room the window opens at its whole layout: the editors
// show whole, without scroll bars, whatever the style makes of the menu bar.
class WindowSizeTest : public QObject {
    Q_OBJECT

private slots:
    void editorsShowWholeWhereThereIsRoom_data();
    void editorsShowWholeWhereThereIsRoom();
};

void WindowSizeTest::editorsShowWholeWhereThereIsRoom_data()
{
    QTest::addColumn<QString>("style");
    // "Windows" draws a line below the menu bar that its size hint leaves out.
    for (const QString &style : {QStringLiteral("Windows"), QStringLiteral("Fusion")})
        QTest::newRow(qPrintable(style)) << style;
}

void WindowSizeTest::editorsShowWholeWhereThereIsRoom()
{
    QFETCH(QString, style);
    QApplication::setStyle(QStyleFactory::create(style));
    MainWindowFixture f;
    f.show();

    auto *editors = f.control<QScrollArea>(QStringLiteral("editorsArea"));
    QVERIFY(!editors->verticalScrollBar()->isVisible());
    QVERIFY(!editors->horizontalScrollBar()->isVisible());
    QCOMPARE(editors->viewport()->size(), editors->widget()->size());
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VELMARO_SOURCE_DIR "/tools/manual/desktop_screen.json");
    QApplication application(argc, argv);
    WindowSizeTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_size.moc"
