#include "app/main_window.h"
#include "support/main_window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QtTest>

using namespace velmaro;

namespace {

// The whole control inside the window's client area, and not covered.
bool wholeInSight(const QWidget *control)
{
    const QWidget *window = control->window();
    const QRect placed(control->mapTo(window, QPoint(0, 0)), control->size());
    return control->isVisible() && window->rect().contains(placed) && !control->visibleRegion().isEmpty();
}

} // namespace

// The window on an installer's laptop: 1366 × 768 pixels at 150 %, so a
// screen of 910 × 512 for the layout made for 873 × 578.
class SmallScreenTest : public QObject {
    Q_OBJECT

private slots:
    void screenIsTheLaptops();
    void windowFitsAndEveryControlIsReachable();
    void endAndLogsWorkWithTheMouse();
};

void SmallScreenTest::screenIsTheLaptops()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->devicePixelRatio(), 1.5);
    QVERIFY2(qAbs(screen->geometry().width() - 911) <= 1 && screen->geometry().height() == 512,
             qPrintable(QStringLiteral("%1×%2").arg(screen->geometry().width()).arg(screen->geometry().height())));
}

void SmallScreenTest::windowFitsAndEveryControlIsReachable()
{
    MainWindowFixture f;
    f.show();
    QVERIFY(f.window->screen()->availableGeometry().contains(f.window->frameGeometry()));

    // The buttons and the status lines below the editors are always in sight.
    f.window->setStatus(QStringLiteral("Zakończono!"));
    for (const char *name : {"Command1", "Command3", "Label25", "Status1", "LedRon"})
        QVERIFY2(wholeInSight(f.control(QLatin1String(name))), name);

    // The editors scroll to each of their controls.
    auto *editors = f.control<QScrollArea>(QStringLiteral("editorsArea"));
    int reached = 0;
    for (QWidget *control : editors->widget()->findChildren<QWidget *>()) {
        const bool isControl = qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control);
        // Qt's own parts (a spin box's field) go with their control.
        if (!isControl || !control->isVisible() || control->objectName().isEmpty()
            || control->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        editors->ensureWidgetVisible(control, 0, 0);
        QVERIFY2(wholeInSight(control), qPrintable(control->objectName()));
        ++reached;
    }
    QVERIFY(reached > 20);
}

void SmallScreenTest::endAndLogsWorkWithTheMouse()
{
    MainWindowFixture f;
    f.show();

    QTest::mouseClick(f.control(QStringLiteral("Command3")), Qt::LeftButton);
    QWidget *logs = f.window->findChild<QWidget *>(QStringLiteral("Form3"));
    QVERIFY(logs);
    QTRY_VERIFY(logs->isVisible());
    logs->close();

    QTest::mouseClick(f.control(QStringLiteral("Command1")), Qt::LeftButton);
    QTRY_VERIFY(!f.window->isVisible());
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VELMARO_SOURCE_DIR "/tests/gui/laptop_screen.json");
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication application(argc, argv);
    SmallScreenTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_small_screen.moc"
