#include <QApplication>

#include <cstdio>
#include <optional>

#include "app/deferred_icon_style.h"
#include "app/main_window.h"
#include "app/program_start.h"
#include "app/qt_texts.h"
#include "config/version.h"

namespace {

// --help and --version are answered before the application starts, so
// they work without a display.
std::optional<int> answerInformationOption(int argc, char *argv[])
{
    for (int index = 1; index < argc; ++index) {
        const QByteArray argument(argv[index]);
        if (argument == "--version" || argument == "-v") {
            std::printf("velmaro %s\n", velmaro::ProgramVersion);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(QStringLiteral("Użycie: velmaro [OPCJE] [PLIK.ust]\n"
                                      "Okno konfiguracji modułu powiadamiania GSM Velmaro mini.\n"
                                      "PLIK.ust otwiera się tak jak z menu „Odczytaj ustawienia”.\n\n"
                                      "Opcje:\n"
                                      "  -h, --help     wyświetla tę pomoc\n"
                                      "  -v, --version  wyświetla wersję programu\n")
                           .toLocal8Bit()
                           .constData(),
                       stdout);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> answered = answerInformationOption(argc, argv))
        return *answered;
    QApplication application(argc, argv);
    velmaro::installQtPolishTexts(application);
    application.setStyle(new velmaro::DeferredIconStyle);
    velmaro::MainWindow window;
    window.show();
    // velmaro FILE: how a file manager or Explorer opens a settings file.
    velmaro::startProgram(window, application.arguments().value(1));
    return application.exec();
}
