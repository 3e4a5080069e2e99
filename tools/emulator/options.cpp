/*
 * Turns the emulator's command line into EmulatorOptions, or into an exit code when the emulator
 * should not run. QCommandLineParser first checks the option names and prints help or the version.
 * Reader then converts each value, checks its range and keeps only the first bad value found,
 * while parsing goes on to the end. Texts that go out on the line pass through lineText so they
 * use the module's code page. Every failure gives exit code 2, and help or version gives 0.
 */
#include "options.h"

#include "config/version.h"
#include "line/port_names.h"

#include <QCommandLineParser>
#include <QStringEncoder>

#include <cstdio>

namespace velmaro {

namespace {

// Shown above the option list by --help. It is read with fromLatin1, so it must keep to Latin-1
// characters to print correctly.
const char description[] = R"(Plays the Velmaro mini module on a pseudo-terminal linked as comN in the ports
folder ($VELMARO_PORTS_DIR, else $XDG_CONFIG_HOME/velmaro/ports, else
~/.config/velmaro/ports). Prints "velmaro-emu: port N ready at /dev/pts/X" when
the tool can open the port; ends on SIGINT, SIGTERM or SIGHUP and removes the link.

Answers (each line ends with CR; an empty line is ignored and not counted):
  pass <password>      OK, or NOK when wrong. A session lasts while the tool keeps
                       its port open; every command but "pass", "U" and "g" is
                       answered NOK unless the session's last "pass" was right.
  CLEAR                OK; the records return to a cleared module (the password,
                       PIN and clock stay).
  T01..T08, O01, O02, E01..E64, A01..A08 <TAB fields>
                       OK; the record is kept as received (see --garble-record
                       and --forget-record).
  Spass <password>     OK; the new access password.
  PIN<TAB><pin>        OK; the new SIM PIN.
  D YYYY/M/D h:m:s     OK; sets the clock. A malformed date or time is answered
                       "ERR code = 002" and OK.
  U                    the clock "YYYY/MM/DD HH:MM:SS" (or --clock-line), then OK.
  g                    the signal as five characters ("15,00"), then OK; with
                       --signal-list or --signal-walk the next reading of a
                       signal that changes.
  GET                  A01..A08, E01..E64, T01..T08, O01 with nine fields (those of
                       O01 and O02), "PIN<TAB><pin>", then OK.
  anything else        "ERR code = 001" and OK.

Faults count every command received, from 1, over the whole run. A command
that is lost, refused, failed, cut short by --long-line or unplugged is not
carried out.

A series (--series N) plays N modules in turn, as an installer plugs them one
after another: each comes cleared with the password and PIN given, stays for
--series-stay MS after the tool closes the last port session in which it gave
a password (a "pass" cancels that), then leaves; after --series-away MS the
next one comes. While no module is on the line, nothing is answered and the
commands are not counted. Each change is printed ("velmaro-emu: module 2 on
the line", "velmaro-emu: module 2 left the line").

Log (--log), one line per event, times in microseconds since the start:
  RX <us> <hex byte>      a byte received
  TX <us> <hex byte>      a byte sent
  ANSWER <us> <us> <command>  from the command's CR to the answer's last byte;
                              the command reads (port closed) for what
                              --keep-talking sent
  MODULE <us> came|left <n>   a module of a series came onto the line or left it)";

// Each conversion returns a usable value even on error, so parseOptions can read every option and
// check error only once, at the end.
struct Reader
{
    // Held by reference: a Reader must not outlive the parser it reads from.
    QCommandLineParser &parser;
    // Empty while every value read so far was valid.
    QString error;

    // A whole number in [minimum, maximum]; records the first error.
    int number(const QString &name, const QString &text, int minimum, int maximum)
    {
        // toInt fails on an empty text, a non-digit or a number too large for int. A value that
        // converts but lies outside the range is rejected too.
        bool valid = false;
        const int value = text.toInt(&valid);
        if (valid && value >= minimum && value <= maximum)
            return value;
        // Later errors do not overwrite the first. For example, "--signal 120" checked against
        // 0..99 records: --signal takes a number from 0 to 99, not "120".
        if (error.isEmpty())
            error = QStringLiteral("--%1 takes a number from %2 to %3, not \"%4\"")
                        .arg(name).arg(minimum).arg(maximum).arg(text);
        // The minimum is only a placeholder: once error is set, parseOptions returns nothing and
        // never uses the options.
        return minimum;
    }

    // An absent option returns fallback without a range check, so fallback can be an "off" value
    // below minimum. For example, --series and --unplug-after fall back to 0 although their
    // minimum is 1.
    int number(const QString &name, int minimum, int maximum, int fallback)
    {
        return parser.isSet(name) ? number(name, parser.value(name), minimum, maximum) : fallback;
    }

    // Each repeated value becomes one command number of at least 1, and duplicates collapse in the
    // set.
    QSet<int> commandNumbers(const QString &name)
    {
        QSet<int> numbers;
        for (const QString &text : parser.values(name))
            numbers.insert(number(name, text, 1, INT_MAX));
        return numbers;
    }

    // The "N:MS" values of an option: command number -> milliseconds.
    QMap<int, int> numberedDelays(const QString &name, int lowestNumber = 1)
    {
        // section(':', 0, 0) is the text before the first colon, and section(':', 1) is everything
        // after it. "3:500" gives 3 -> 500, while "3" gives an empty delay text, which toInt
        // rejects as an error. A number given twice keeps its last delay, because QMap::insert
        // replaces it.
        QMap<int, int> delays;
        for (const QString &text : parser.values(name)) {
            delays.insert(number(name, text.section(QLatin1Char(':'), 0, 0), lowestNumber, INT_MAX),
                          number(name, text.section(QLatin1Char(':'), 1), 0, INT_MAX));
        }
        return delays;
    }

    // "5" has an empty code part and so gives 5 -> "042"; "5:17" gives 5 -> "17". The code is
    // taken as Latin-1 bytes and its contents are not checked.
    QMap<int, QByteArray> errorCodes()
    {
        QMap<int, QByteArray> codes;
        for (const QString &text : parser.values(QStringLiteral("error-at"))) {
            const QString code = text.section(QLatin1Char(':'), 1);
            codes.insert(number(QStringLiteral("error-at"), text.section(QLatin1Char(':'), 0, 0), 1, INT_MAX),
                         code.isEmpty() ? QByteArray("042") : code.toLatin1());
        }
        return codes;
    }
};

// Texts the tool sends go out in the Windows-1250 code page.
QByteArray lineText(const QString &text)
{
    // If this Qt build cannot provide the windows-1250 encoder, the text falls back to Latin-1.
    QStringEncoder encoder("windows-1250");
    return encoder.isValid() ? QByteArray(encoder(text)) : text.toLatin1();
}

// parseOptions looks these names up by string, so a renamed option must be renamed there as well.
// Only "password" carries a parser default ("1234"). The other defaults quoted in the help texts
// come from the fallbacks passed to Reader::number. Entries without a value name ("silent",
// "refuse", "two-digit-reactions", "crlf") are plain switches.
QList<QCommandLineOption> optionList()
{
    return {
        {QStringLiteral("port"), QStringLiteral("COM port number to play (1..255), required."), QStringLiteral("N")},
        {QStringLiteral("password"), QStringLiteral("Access password (default 1234)."), QStringLiteral("TEXT"),
         QStringLiteral("1234")},
        {QStringLiteral("signal"), QStringLiteral("GSM signal reading answered to \"g\" (0..99, default 15)."),
         QStringLiteral("N")},
        {QStringLiteral("signal-list"),
         QStringLiteral("Answer each \"g\" with the next of these readings (0..99, \"10,12,20\"), from the first "
                        "again after the last."),
         QStringLiteral("N,N,...")},
        {QStringLiteral("signal-walk"),
         QStringLiteral("Answer each \"g\" with a slow random walk from --signal (steps of -2..+2 within 0..31); "
                        "SEED repeats the same walk."),
         QStringLiteral("SEED")},
        {QStringLiteral("pin"), QStringLiteral("SIM PIN held at start (default none)."), QStringLiteral("TEXT")},
        {QStringLiteral("clock-line"),
         QStringLiteral("Answer \"U\" with TEXT instead of the clock (\"20\", \"2026/13/45 25:61:99\"...)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("settings-delay"),
         QStringLiteral("Milliseconds between a command's CR and its answer (default 0)."), QStringLiteral("MS")},
        {QStringLiteral("late"),
         QStringLiteral("Answer the Nth command MS milliseconds after its CR (repeatable); the answer goes out "
                        "whether or not the tool still listens."),
         QStringLiteral("N:MS")},
        {QStringLiteral("slow"),
         QStringLiteral("Answer the first N commands (N 0: every command) MS milliseconds after their CR, as a "
                        "module that is slow for a while."),
         QStringLiteral("N:MS")},
        {QStringLiteral("twice"),
         QStringLiteral("Answer the Nth command twice, the second answer MS milliseconds after the first "
                        "(repeatable)."),
         QStringLiteral("N:MS")},
        {QStringLiteral("lose-answers-to"),
         QStringLiteral("Carry out every command beginning with WORD (\"Spass\") but lose its answer "
                        "(repeatable)."),
         QStringLiteral("WORD")},
        {QStringLiteral("keep-talking"),
         QStringLiteral("Each time the tool closes its port, go on sending the settings' records for MS "
                        "milliseconds, as a module still answering GET."),
         QStringLiteral("MS")},
        {QStringLiteral("log"), QStringLiteral("Log every byte and answer with its time to FILE."),
         QStringLiteral("FILE")},
        {QStringLiteral("silent"), QStringLiteral("Never answer.")},
        {QStringLiteral("lose"), QStringLiteral("Do not answer the Nth command (repeatable)."), QStringLiteral("N")},
        {QStringLiteral("refuse"), QStringLiteral("Answer NOK to every \"pass\".")},
        {QStringLiteral("nok-at"), QStringLiteral("Answer NOK to the Nth command (repeatable)."), QStringLiteral("N")},
        {QStringLiteral("error-at"),
         QStringLiteral("Answer the Nth command with \"ERR code = CODE\" (default 042) and OK (repeatable)."),
         QStringLiteral("N[:CODE]")},
        {QStringLiteral("garble-record"),
         QStringLiteral("Acknowledge the record TAG but keep it with its last character changed (repeatable)."),
         QStringLiteral("TAG")},
        {QStringLiteral("forget-record"),
         QStringLiteral("Acknowledge the record TAG but do not keep it (repeatable)."), QStringLiteral("TAG")},
        {QStringLiteral("two-digit-reactions"),
         QStringLiteral("A read sends one-digit reaction codes as two digits (\"01\" for 1).")},
        {QStringLiteral("crlf"), QStringLiteral("End lines with CR LF instead of CR.")},
        {QStringLiteral("unplug-after"),
         QStringLiteral("On receiving the Nth command, pull the cable: close the line and remove the link."),
         QStringLiteral("N")},
        {QStringLiteral("junk"), QStringLiteral("Send N junk lines (\"xx junk 1\"...) before every closing OK."),
         QStringLiteral("N")},
        {QStringLiteral("flood"), QStringLiteral("Send N junk lines (\"xx flood 1\"...) before the records of GET."),
         QStringLiteral("N")},
        {QStringLiteral("junk-text"),
         QStringLiteral("Junk and flood lines read TEXT (\"20,00\", \"OKAY\"...) instead of \"xx junk 1\"..."),
         QStringLiteral("TEXT")},
        {QStringLiteral("series"), QStringLiteral("Play N modules in turn (see above)."), QStringLiteral("N")},
        {QStringLiteral("series-stay"),
         QStringLiteral("Milliseconds a module of a series stays after the tool is done with it (default 2500)."),
         QStringLiteral("MS")},
        {QStringLiteral("series-away"),
         QStringLiteral("Milliseconds with no module between two of a series (default 2000)."), QStringLiteral("MS")},
        {QStringLiteral("series-refuse"),
         QStringLiteral("The Kth module of the series answers NOK to every \"pass\" (repeatable)."),
         QStringLiteral("K")},
        {QStringLiteral("long-line"),
         QStringLiteral("Answer the first command with N characters and no CR, then behave normally."),
         QStringLiteral("N")},
    };
}

} // namespace

// The order of steps is: syntax, help, version, then the values. A bad value is therefore reported
// only after all syntax is accepted.
std::optional<EmulatorOptions> parseOptions(const QStringList &arguments, int *exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOptions(optionList());
    // parse() is used instead of process(), so this function prints the message and picks the exit
    // code itself. Unknown options and options missing their value fail here.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "velmaro-emu: %s\n", qPrintable(parser.errorText()));
        *exitCode = 2;
        return std::nullopt;
    }
    // Help and version are checked before any value, so "--help" works without --port.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        *exitCode = 0;
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        std::printf("velmaro-emu %s\n", ProgramVersion);
        *exitCode = 0;
        return std::nullopt;
    }

    Reader read {parser, {}};
    EmulatorOptions options;
    // Setting this error first makes a missing port the message shown, ahead of any later bad
    // value.
    if (!parser.isSet(QStringLiteral("port")))
        read.error = QStringLiteral("--port is required");
    // When --port is missing, the fallback 1 fills the field, but the error already set stops the
    // run.
    options.port = read.number(QStringLiteral("port"), FirstPortNumber, LastPortNumber, 1);
    // An absent --pin, --clock-line or --junk-text gives an empty text. The password is never
    // empty unless given empty, because of its parser default.
    options.module.password = lineText(parser.value(QStringLiteral("password")));
    options.module.pin = lineText(parser.value(QStringLiteral("pin")));
    options.module.clockLine = lineText(parser.value(QStringLiteral("clock-line")));
    options.module.signal = read.number(QStringLiteral("signal"), 0, 99, 15);
    // value() gives only the last --signal-list. Empty items are skipped, so "10,,12," gives the
    // readings 10 and 12.
    for (const QString &reading : parser.value(QStringLiteral("signal-list")).split(u',', Qt::SkipEmptyParts))
        options.module.signalList << read.number(QStringLiteral("signal-list"), reading, 0, 99);
    // The seed is set only when the option is given, so the fallback 0 is never used here. The
    // range 0..INT_MAX always fits quint32.
    if (parser.isSet(QStringLiteral("signal-walk")))
        options.module.signalWalkSeed = quint32(read.number(QStringLiteral("signal-walk"), 0, INT_MAX, 0));
    options.module.refusePasswords = parser.isSet(QStringLiteral("refuse"));
    // Record tags are converted to Latin-1 bytes, not through the code page that lineText uses.
    for (const QString &tag : parser.values(QStringLiteral("garble-record")))
        options.module.garbledRecords << tag.toLatin1();
    for (const QString &tag : parser.values(QStringLiteral("forget-record")))
        options.module.forgottenRecords << tag.toLatin1();
    options.module.twoDigitReactions = parser.isSet(QStringLiteral("two-digit-reactions"));
    options.timing.thinkTime =
        std::chrono::milliseconds(read.number(QStringLiteral("settings-delay"), 0, INT_MAX, 0));
    // Every line the emulator sends ends with this text.
    options.timing.lineEnding = parser.isSet(QStringLiteral("crlf")) ? "\r\n" : "\r";
    options.timing.talkAfterClose =
        std::chrono::milliseconds(read.number(QStringLiteral("keep-talking"), 0, INT_MAX, 0));
    options.logPath = parser.value(QStringLiteral("log"));
    // An absent --series leaves count 0, which the Plan treats as a single module that never
    // leaves. An explicit "--series 0" is rejected by the minimum of 1.
    options.series.count = read.number(QStringLiteral("series"), 1, 10000, 0);
    // These fallbacks repeat the Plan's member defaults of 2500 and 2000 milliseconds.
    options.series.stay = std::chrono::milliseconds(read.number(QStringLiteral("series-stay"), 0, INT_MAX, 2500));
    options.series.away = std::chrono::milliseconds(read.number(QStringLiteral("series-away"), 0, INT_MAX, 2000));
    options.series.refusing = read.commandNumbers(QStringLiteral("series-refuse"));

    // A reference, so each assignment below lands directly in options.
    Faults &faults = options.faults;
    faults.silent = parser.isSet(QStringLiteral("silent"));
    faults.lost = read.commandNumbers(QStringLiteral("lose"));
    faults.refusedAt = read.commandNumbers(QStringLiteral("nok-at"));
    faults.errorAt = read.errorCodes();
    // The fallback 0 never matches, because the Responder counts commands from 1.
    faults.unplugAfter = read.number(QStringLiteral("unplug-after"), 1, INT_MAX, 0);
    faults.junkLines = read.number(QStringLiteral("junk"), 0, INT_MAX, 0);
    faults.floodLines = read.number(QStringLiteral("flood"), 0, INT_MAX, 0);
    faults.junkText = lineText(parser.value(QStringLiteral("junk-text")));
    // 0 turns the long line off: the Responder uses it only when above 0.
    faults.longLine = read.number(QStringLiteral("long-line"), 0, INT_MAX, 0);
    faults.lateAt = read.numberedDelays(QStringLiteral("late"));
    faults.twiceAt = read.numberedDelays(QStringLiteral("twice"));
    // The lowest number is 0 here, because "N 0" means every command.
    const QMap<int, int> slow = read.numberedDelays(QStringLiteral("slow"), 0);
    // QMap keeps its keys sorted, so only the pair with the largest N counts. For example, "--slow
    // 3:100 --slow 5:200" slows the first 5 commands by 200 ms. A 0 applies only when it is the
    // sole key: "--slow 0:300 --slow 4:100" slows the first 4 commands by 100 ms.
    if (!slow.isEmpty()) {
        // INT_MAX stands for "all", since every command count stays at or below it.
        faults.slowCommands = slow.lastKey() == 0 ? INT_MAX : slow.lastKey();
        faults.slowMs = slow.last();
    }
    // The words are encoded the same way as the texts sent, so they compare byte for byte with the
    // first word of a received command.
    for (const QString &word : parser.values(QStringLiteral("lose-answers-to")))
        faults.unansweredWords << lineText(word);

    // Only the first bad value is printed, even if several were found.
    if (!read.error.isEmpty()) {
        std::fprintf(stderr, "velmaro-emu: %s (see --help)\n", qPrintable(read.error));
        *exitCode = 2;
        return std::nullopt;
    }
    return options;
}

} // namespace velmaro
