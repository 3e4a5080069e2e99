#include <QApplication>

#include "app/main_window.h"
#include "app/qt_texts.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    velmaro::installQtPolishTexts(application);
    velmaro::MainWindow window;
    window.show();
    return application.exec();
}
