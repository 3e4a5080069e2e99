// The yardstick for start-up time and memory: the least a Qt Widgets
// program does to put a main window on the screen. "--size WxH" gives it
// another window's size, so that both paint the same number of pixels.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal window"));
    window.setCentralWidget(new QLabel(QStringLiteral("Velmaro mini"), &window));
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == u"--size") {
        const QStringList size = arguments[2].split(u'x');
        if (size.size() == 2)
            window.resize(size[0].toInt(), size[1].toInt());
    }
    window.show();
    return application.exec();
}
