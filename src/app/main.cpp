/*
 * Program entry point. It answers the help and version options before any GUI exists, then creates
 * the application and sets the Qt settings location, the translations, the window icon and the
 * style. It shows the main window, hands it the file named as the first argument, and runs the
 * event loop. After the loop ends, it waits a bounded time for released port threads before
 * returning the loop's exit code.
 */
#include <QApplication>

#include <optional>

#include "app/deferred_icon_style.h"
#include "app/main_window.h"
#include "app/program_start.h"
#include "app/qt_texts.h"
#include "config/file_locations.h"
#include "config/information_options.h"
#include "line/port_thread.h"
#include "windows/logo.h"

namespace {

// Printed for -h and --help.
const QString Help = QStringLiteral("Użycie: velmaro [OPCJE] [PLIK.ust]\n"
                                    "Okno konfiguracji modułu powiadamiania GSM Velmaro mini.\n"
                                    "PLIK.ust otwiera się tak jak z menu „Odczytaj ustawienia”.\n\n"
                                    "Opcje:\n"
                                    "  -h, --help     wyświetla tę pomoc\n"
                                    "  -v, --version  wyświetla wersję programu\n");

} // namespace

int main(int argc, char *argv[])
{
    // When an option is answered, its exit code is returned before a QApplication exists, so no
    // display is needed.
    if (const std::optional<int> answered = velmaro::answerInformationOption(argc, argv, "velmaro", Help))
        return *answered;
    QApplication application(argc, argv);
    velmaro::FileLocations::ofThisProgram().keepQtSettingsBesideAPortableCopy();
    velmaro::installQtPolishTexts(application);
    application.setWindowIcon(velmaro::velmaroWindowIcon());
    // QApplication::setStyle takes ownership of the style object.
    application.setStyle(new velmaro::DeferredIconStyle);
    velmaro::MainWindow window;
    velmaro::cascadeOverRunningWindows(window);
    window.show();
    // velmaro FILE: how a file manager or Explorer opens a settings file.
    velmaro::startProgram(window, application.arguments().value(1));
    // The exit code is kept so the port threads can be waited for before returning.
    const int exitCode = application.exec();
    // Released port threads are given at most FinishAtEndMs to end.
    velmaro::PortThread::finishReleased(velmaro::PortThread::FinishAtEndMs);
    return exitCode;
}
