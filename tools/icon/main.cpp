// Renders the program's icon from its own logo: a hicolor icon tree for the
// desktop and, when asked, a Windows icon file for the programs' resources.
//   velmaro-icon FOLDER [ICON.ico]
// writes FOLDER/NxN/apps/velmaro.png and ICON.ico.
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>

#include "config/information_options.h"
#include "windows/logo.h"

namespace {

constexpr int Sizes[] = {16, 24, 32, 48, 64, 128, 256};

bool writeHicolorTree(const QString &root)
{
    for (int size : Sizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(folder) || !velmaro::velmaroIcon(size).save(folder + QStringLiteral("/velmaro.png")))
            return false;
    }
    return true;
}

template <typename Number>
void append(QByteArray &bytes, Number value)
{
    const Number little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&little), sizeof little);
}

// An icon file of PNG images, one per size (Windows Vista and later read them).
bool writeWindowsIcon(const QString &path)
{
    QList<QByteArray> images;
    for (int size : Sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!velmaro::velmaroIcon(size).save(&buffer, "PNG"))
            return false;
        images.append(png);
    }
    QByteArray file;
    append<quint16>(file, 0);  // reserved
    append<quint16>(file, 1);  // an icon
    append<quint16>(file, quint16(images.size()));
    quint32 offset = quint32(6 + 16 * images.size());
    for (qsizetype index = 0; index < images.size(); ++index) {
        const int size = Sizes[index];
        file.append(char(size >= 256 ? 0 : size));  // 0 stands for 256
        file.append(char(size >= 256 ? 0 : size));
        file.append(char(0));  // no palette
        file.append(char(0));
        append<quint16>(file, 1);   // planes
        append<quint16>(file, 32);  // bits per pixel
        append<quint32>(file, quint32(images.at(index).size()));
        append<quint32>(file, offset);
        offset += quint32(images.at(index).size());
    }
    for (const QByteArray &image : images)
        file.append(image);
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size() && out.commit();
}

const char Usage[] = "usage: velmaro-icon FOLDER [ICON.ico]\n";

// Only paths: an option it does not know must never become a folder of icons.
bool takesArguments(const QStringList &arguments)
{
    return (arguments.size() == 2 || arguments.size() == 3)
           && std::none_of(arguments.cbegin() + 1, arguments.cend(),
                           [](const QString &argument) { return argument.startsWith(u'-'); });
}

} // namespace

int main(int argc, char *argv[])
{
    const QString help = QString::fromLatin1(Usage)
                         + QStringLiteral("Draws the program's icon from its logo: FOLDER/NxN/apps/velmaro.png for\n"
                                          "the desktop and, when asked, ICON.ico for the Windows resources.\n");
    if (const std::optional<int> answered = velmaro::answerInformationOption(argc, argv, "velmaro-icon", help))
        return *answered;
    // Checked before the application starts, which needs a display.
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    if (!takesArguments(arguments)) {
        QTextStream(stderr) << Usage;
        return 2;
    }
    QGuiApplication application(argc, argv);
    if (!writeHicolorTree(arguments.at(1))) {
        QTextStream(stderr) << "velmaro-icon: could not write the icons in " << arguments.at(1) << '\n';
        return 1;
    }
    if (arguments.size() == 3 && !writeWindowsIcon(arguments.at(2))) {
        QTextStream(stderr) << "velmaro-icon: could not write " << arguments.at(2) << '\n';
        return 1;
    }
    return 0;
}
