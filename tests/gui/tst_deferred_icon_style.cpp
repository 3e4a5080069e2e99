#include "app/deferred_icon_style.h"

#include <QApplication>
#include <QtTest>

using namespace velmaro;

// The menu bar's overflow icon is read late, but it is the style's own.
class DeferredIconStyleTest : public QObject {
    Q_OBJECT

private slots:
    void overflowIconLooksAsTheStylesOwn();
};

void DeferredIconStyleTest::overflowIconLooksAsTheStylesOwn()
{
    DeferredIconStyle style;
    for (const QStyle::StandardPixmap icon : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_DialogOkButton}) {
        const QImage own = style.baseStyle()->standardIcon(icon).pixmap(16).toImage();
        QVERIFY(!own.isNull());
        QCOMPARE(style.standardIcon(icon).pixmap(16).toImage(), own);
    }
}

QTEST_MAIN(DeferredIconStyleTest)
#include "tst_deferred_icon_style.moc"
