/*
 * Entry point of velmaro-cli. One table of commands drives both dispatch and help: each row gives
 * the name, the argument names used for word counting and for the usage line, the summary, and the
 * function that runs. main answers --help and --version itself; otherwise it finds the command,
 * checks its word count and starts it from the event loop, whose exit code the command's finish
 * callback sets. After the loop, the released port threads are finished and, unless the run was
 * interrupted or was history, waiting history entries are sent to the team folder.
 */
#include "command.h"
#include "file_commands.h"
#include "history_commands.h"
#include "interruption.h"
#include "module_commands.h"
#include "config/version.h"
#include "line/port_thread.h"
#include "port_commands.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace velmaro;

namespace {

// Module commands: the port defaults to the one in setup.txt; the access
// password comes from --password, VELMARO_PASSWORD or the terminal.
QString portOption() { return QStringLiteral("[--port N|auto]"); }
QString passwordOption() { return QStringLiteral("[--password HASŁO]"); }
// Every module command writes the communication trace to PLIK when asked,
// passwords masked unless --show-passwords.
QString traceOption() { return QStringLiteral("[--trace PLIK [--show-passwords]]"); }

// Every command of velmaro-cli; a new one is one more row.
const std::vector<Command> &commands()
{
    // A function-local static, built once on first use, so the pointers findCommand returns stay
    // valid for the whole run, even after exec returns. Argument names are split on spaces to
    // count words: "[--port N|auto]" counts as up to two words and traceOption as up to three.
    static const std::vector<Command> table{
        {QStringLiteral("new"), {QStringLiteral("PLIK")},
         QStringLiteral("zapisuje nowe ustawienia (domyślne, bez hasła modułu) do pliku PLIK z rozszerzeniem .ust"), writeNewSettings},
        {QStringLiteral("resave"), {QStringLiteral("WEJŚCIE"), QStringLiteral("WYJŚCIE")},
         QStringLiteral("odczytuje plik ustawień WEJŚCIE i zapisuje go do pliku WYJŚCIE z rozszerzeniem .ust"), resaveSettings},
        {QStringLiteral("check"), {QStringLiteral("PLIK")},
         QStringLiteral("sprawdza plik ustawień PLIK: błędy i ostrzeżenia (kod wyjścia 0 bez uwag, 1 ostrzeżenia, 2 błędy)"),
         checkSettings},
        {QStringLiteral("program"),
         {QStringLiteral("PLIK"), portOption(), passwordOption(), traceOption(), QStringLiteral("[--force]"),
          QStringLiteral("[--verify]")},
         QStringLiteral("programuje moduł ustawieniami z pliku PLIK; plik z błędami albo z wątpliwym nowym hasłem "
                        "modułu tylko z --force (nigdy hasła ze znakiem sterującym ani pliku, który nie jest plikiem "
                        "ustawień); --verify odczytuje potem moduł i porównuje go z wysłanymi ustawieniami"),
         programModuleFromFile},
        {QStringLiteral("series"),
         {QStringLiteral("PLIK"), portOption(), passwordOption(), QStringLiteral("[--count N]"), QStringLiteral("[--verify]"),
          QStringLiteral("[--set-clock]"), QStringLiteral("[--sheets FOLDER]"), QStringLiteral("[--report RAPORT.csv]"),
          QStringLiteral("[--name NAZWA]"), traceOption(), QStringLiteral("[--force]")},
         QStringLiteral("programowanie seryjne: hasło dostępu podane raz, potem moduł za modułem na tym samym porcie - "
                        "czeka, aż moduł odpowie, programuje go (--verify sprawdza, --set-clock ustawia zegar), "
                        "zapisuje w historii z nazwą serii i numerem, --sheets zapisuje jego kartę przekazania (PDF) "
                        "w folderze FOLDER jako NAZWA-NNN.pdf (zajęta nazwa dostaje \" (2)\", niczego nie nadpisuje), "
                        "czeka na odłączenie i na następny; kończy po "
                        "--count modułach albo Ctrl+C; --report zapisuje raport CSV na bieżąco; kod wyjścia 0 gdy "
                        "wszystkie się udały, 1 gdy nie, 130 po przerwaniu"),
         programSeries},
        {QStringLiteral("diff"), {QStringLiteral("A"), QStringLiteral("B"), portOption(), passwordOption()},
         QStringLiteral("porównuje ustawienia A i B (plik ustawień albo \"module\"/\"moduł\" - odczyt z modułu; "
                        "hasła nie porównuje; PIN modułu tylko, gdy moduł go przysłał; liczby według wartości, \"01\" to 1); "
                        "kod wyjścia 0 takie same, "
                        "1 różne, 2 błąd argumentów, pliku lub portu, 3 moduł odmówił albo nie odpowiedział"),
         compareSettings},
        {QStringLiteral("read"), {QStringLiteral("PLIK"), portOption(), passwordOption(), traceOption(), QStringLiteral("[--partial]")},
         QStringLiteral("odczytuje ustawienia modułu i zapisuje je do pliku PLIK z rozszerzeniem .ust; "
                        "niepełny odczyt zapisuje tylko z --partial (kod wyjścia i tak 1)"), readModuleIntoFile},
        {QStringLiteral("set-clock"), {portOption(), passwordOption(), traceOption()},
         QStringLiteral("ustawia zegar modułu na datę i czas komputera"), setModuleClockNow},
        {QStringLiteral("read-clock"), {portOption(), traceOption()},
         QStringLiteral("odczytuje datę i czas zegara modułu (na standardowe wyjście)"),
         readModuleClockOnce},
        {QStringLiteral("send-pin"), {QStringLiteral("PIN"), portOption(), passwordOption(), traceOption()},
         QStringLiteral("przesyła do modułu PIN karty SIM"), sendSimPin},
        {QStringLiteral("signal"),
         {portOption(), traceOption(), QStringLiteral("[--watch [--marks] [--count N] [--csv PLIK]]")},
         QStringLiteral("odczytuje siłę sygnału GSM (dzielnik z setup.txt); --watch odczytuje co 2 sekundy: na "
                        "terminalu jeden wiersz odświeżany w miejscu (wartość, pasek, najniższy/średni/najwyższy), "
                        "przekierowane wyjście dostaje wiersz na odczyt (czas, wartość, rozdzielone tabulatorem); "
                        "--marks: Enter stawia numerowany znacznik; Ctrl+C kończy podsumowaniem dla każdego "
                        "znacznika (kod wyjścia 130), --count kończy po N odczytach (kod 0); --csv zapisuje "
                        "odczyty do pliku PLIK (czas, wartość, znacznik)"),
         pollSignal},
        {QStringLiteral("history"), {QStringLiteral("[--find TEKST]"), QStringLiteral("[--series NAZWA]"),
                                     QStringLiteral("[--since DATA]"), QStringLiteral("[--until DATA]"),
                                     QStringLiteral("[--team-folder FOLDER]"), QStringLiteral("[--sync]")},
         QStringLiteral("wypisuje historię, od najnowszych, po jednym wpisie w wierszu: czas, operacja, plik, seria, "
                        "numer, etykieta, wynik, instalator, port (rozdzielone tabulatorem); --find zostawia wpisy "
                        "zawierające TEKST (numer telefonu, tekst SMS, nazwa pliku, etykieta, seria, instalator), "
                        "--series wpisy jednej serii, --since i --until wpisy od dnia i do dnia DATA (2026-05-04); "
                        "--team-folder ustawia folder zespołu (\"\" go wyłącza), --sync wysyła tam wpisy, "
                        "które czekają, i wczytuje wpisy zespołu; "
                        "kod wyjścia 0 gdy coś wypisano, 1 gdy nic, 130 po przerwaniu"),
         listHistory},
        {QStringLiteral("ports"), {},
         QStringLiteral("wypisuje porty szeregowe, po jednym w wierszu: numer, urządzenie, opis, stan "
                        "(rozdzielone tabulatorem)"),
         listPorts},
        {QStringLiteral("find"), {},
         QStringLiteral("szuka modułu: odczytuje zegar na wszystkich portach naraz i wypisuje porty, na "
                        "których odpowiedział moduł (kod wyjścia 0 znaleziony, 1 brak)"),
         findModule},
    };
    return table;
}

// A linear search by exact name; an unknown name gives nullptr.
const Command *findCommand(const QString &name)
{
    for (const Command &command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

void printHelp()
{
    printLine(QStringLiteral("Użycie: velmaro-cli POLECENIE [ARGUMENTY]"));
    printLine(QStringLiteral("Polecenia:"));
    for (const Command &command : commands())
        printLine(QStringLiteral("  %1\n      %2").arg(command.usage(), command.summary));
    printLine(QStringLiteral("  velmaro-cli -h, --help\n      wyświetla tę pomoc"));
    printLine(QStringLiteral("  velmaro-cli -v, --version\n      wyświetla wersję programu"));
    // These codes are those of the module commands; check, diff, history and find give their own
    // in their summaries.
    printLine(QStringLiteral("Kody wyjścia poleceń modułu: 0 moduł potwierdził, 1 odmówił, zgłosił błąd, odpowiedział "
                             "nie na temat albo nie odpowiedział, 2 błąd argumentów, pliku lub portu, 130 przerwano "
                             "sygnałem (Ctrl+C, SIGTERM, SIGHUP)."));
}

// A series with --sheets lays out PDF pages, which takes Qt's fonts: a
// QGuiApplication, which draws nothing on screen, so by default on the
// offscreen platform, needing no display (a terminal over ssh, a service),
// and on it after any platform asked for that cannot start.
// Every other command runs without either.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char *argv[])
{
    // argv is read directly because no application object exists yet to provide arguments().
    const QStringList arguments = [argc, argv] {
        QStringList all;
        for (int index = 1; index < argc; ++index)
            all << QString::fromLocal8Bit(argv[index]);
        return all;
    }();
    // Only series with --sheets, given as "--sheets F" or "--sheets=F" anywhere in the words, gets
    // the GUI application.
    const bool drawsSheets = arguments.value(0) == u"series"
        && std::any_of(arguments.begin(), arguments.end(), [](const QString &argument) {
               return argument == u"--sheets" || argument.startsWith(u"--sheets=");
           });
    if (!drawsSheets)
        return std::make_unique<QCoreApplication>(argc, argv);
    // A platform asked for that cannot start (a typo, an empty value, no
    // display) must not end the series: the sheets need no screen.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
#ifdef Q_OS_WIN
    // On Windows, the variable is changed only when it is already set, so an unset one leaves Qt's
    // default platform.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", platform + ";offscreen");
#else
    // Elsewhere, an unset or empty value becomes offscreen, and a set one, say xcb, becomes
    // "xcb;offscreen", a list Qt tries in order.
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform + ";offscreen");
#endif
    return std::make_unique<QGuiApplication>(argc, argv);
}

#ifdef Q_OS_WIN
// A Windows console shows its own (OEM) code page, which rarely holds every
// Polish letter: for the run it takes UTF-8, as the texts are written. Typed
// input (the password) stays in the system's code page, which it reads right.
class ConsoleCodePage {
public:
    // Keeps the console's current output and input code pages so that the destructor can restore
    // them when main returns.
    ConsoleCodePage() : m_output(GetConsoleOutputCP()), m_input(GetConsoleCP())
    {
        SetConsoleOutputCP(CP_UTF8);
        // Input takes the system's ANSI code page, as returned by GetACP.
        SetConsoleCP(GetACP());
    }
    ~ConsoleCodePage()
    {
        SetConsoleOutputCP(m_output);
        SetConsoleCP(m_input);
    }
    // Not copyable, so the code pages are restored exactly once.
    ConsoleCodePage(const ConsoleCodePage &) = delete;
    ConsoleCodePage &operator=(const ConsoleCodePage &) = delete;

private:
    UINT m_output;
    UINT m_input;
};
#endif

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Created first, so every line, including help and errors, is written to a UTF-8 console, and
    // destroyed last.
    const ConsoleCodePage consoleCodePage;
#endif
    // argc goes by reference, as Qt's application constructors take it; the words decide between a
    // GUI and a console application.
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    // Installed before any command runs, so a signal during the command leads to an orderly end
    // instead of killing the program.
    Interruption interruption;
    QStringList arguments = app->arguments().mid(1);
    // --help and --version are recognised only as the first word; in any other position they reach
    // the command as arguments.
    if (arguments.value(0) == u"--help" || arguments.value(0) == u"-h") {
        printHelp();
        return ExitSuccess;
    }
    if (arguments.value(0) == u"--version" || arguments.value(0) == u"-v") {
        printLine(QStringLiteral("velmaro-cli ") + QLatin1String(ProgramVersion));
        return ExitSuccess;
    }
    // An empty command line prints a hint on standard error and exits 2 without starting the event
    // loop.
    if (arguments.isEmpty())
        return failWith(QStringLiteral("Brak polecenia; velmaro-cli --help wymienia polecenia."));
    // takeFirst removes the command name, so the word count checked next is that of the command's
    // own arguments.
    const Command *command = findCommand(arguments.takeFirst());
    if (!command)
        return failWith(QStringLiteral("Nieznane polecenie; velmaro-cli --help wymienia polecenia."));
    // Example: "check a b" gives two words where check accepts exactly one, so it fails with
    // check's usage line.
    if (!command->acceptsArgumentCount(arguments.size()))
        return failWith(QStringLiteral("Błędne argumenty; użycie: ") + command->usage());

    // A zero timer starts the command inside exec, so its finish, whether called at once or after
    // the module replies, reaches QCoreApplication::exit while the loop runs; command points into
    // the static table, and arguments is copied into the lambda.
    QTimer::singleShot(0, app.get(), [command, arguments] {
        command->run(arguments, [](int exitCode) { QCoreApplication::exit(exitCode); });
    });
    const int exitCode = app->exec();
    // Released port threads are finished with PortThread::FinishAtEndMs once the loop has ended,
    // before publishing and returning.
    PortThread::finishReleased(PortThread::FinishAtEndMs);
    // What the run kept goes out to the team as it ends; an interrupted run
    // ends at once, and history sends what waits itself when asked.
    if (exitCode != ExitInterrupted && command->name != u"history")
        publishToTheTeam();
    // The command's exit code, or 130 after a signal ends the loop, becomes the process exit code.
    return exitCode;
}
