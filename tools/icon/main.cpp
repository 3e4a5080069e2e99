// Renders the desktop icon from the program's own logo into a hicolor icon
// tree: velmaro-icon FOLDER writes FOLDER/NxN/apps/velmaro.png.
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include "windows/logo.h"

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: velmaro-icon FOLDER\n";
        return 2;
    }
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments.at(1)).arg(size);
        if (!QDir().mkpath(folder) || !velmaro::velmaroIcon(size).save(folder + QStringLiteral("/velmaro.png"))) {
            QTextStream(stderr) << "velmaro-icon: could not write " << folder << '\n';
            return 1;
        }
    }
    return 0;
}
