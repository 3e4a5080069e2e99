#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "config/version.h"
#include "support/core_texts.h"

using namespace velmaro;

namespace {

struct Output {
    int exitCode = -1;
    QString out;
};

Output runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VELMARO_BIN_DIR "/") + program, arguments);
    if (!process.waitForFinished(20000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// The manual pages as the build made them, the version filled in.
QString manualPage(const QString &relativePath)
{
    return QString::fromUtf8(readFileBytes(QStringLiteral(VELMARO_BIN_DIR "/../man/") + relativePath))
        .replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

QSet<QString> longOptions(const QString &text)
{
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*[a-z]"));
    QSet<QString> found;
    for (const QRegularExpressionMatch &match : option.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// "  velmaro-cli read PLIK [--port N]..." in the help.
QSet<QString> helpCommands(const QString &help)
{
    static const QRegularExpression usage(QStringLiteral("^  velmaro-cli ([a-z][a-z-]*)"), QRegularExpression::MultilineOption);
    QSet<QString> found;
    for (const QRegularExpressionMatch &match : usage.globalMatch(help))
        found.insert(match.captured(1));
    return found;
}

// The names that start the ".TP" items of one section of a page: the
// section's headings (English|Polish) and the pattern of an item's first line.
QSet<QString> sectionItems(const QString &page, const QString &headings, const QString &firstLine)
{
    const QRegularExpression section(QStringLiteral("^\\.SH (%1)\\n(.*?)(^\\.SH |\\z)").arg(headings),
                                     QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression item(QStringLiteral("^\\.TP\\n") + firstLine, QRegularExpression::MultilineOption);
    QSet<QString> found;
    for (const QRegularExpressionMatch &match : item.globalMatch(section.match(page).captured(2)))
        found.insert(match.captured(1));
    return found;
}

// The ".TP" items of one section of a page by the name each starts with,
// each whole as written (several items of one name joined).
QHash<QString, QString> sectionTexts(const QString &page, const QString &heading)
{
    const QRegularExpression section(QStringLiteral("^\\.SH %1\\n(.*?)(^\\.SH |\\z)").arg(heading),
                                     QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression item(QStringLiteral("^\\.TP\\n\\.B[IR]? ([a-z-][a-z-]*)(.*?)(?=^\\.TP\\n|\\z)"),
                                         QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    QHash<QString, QString> texts;
    for (const QRegularExpressionMatch &match : item.globalMatch(section.match(page).captured(1)))
        texts[match.captured(1)] += match.captured();
    return texts;
}

// The words of four letters or more, each cut to its first four so that a
// word is found in any of its Polish endings.
QSet<QString> wordStems(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("\\w{4,}"), QRegularExpression::UseUnicodePropertiesOption);
    QSet<QString> stems;
    for (const QRegularExpressionMatch &match : word.globalMatch(text))
        stems.insert(match.captured().left(4).toLower());
    return stems;
}

// ".TP" then ".B name" or ".BI name ..." in the page's commands section.
QSet<QString> pageCommands(const QString &page)
{
    return sectionItems(page, QStringLiteral("COMMANDS|POLECENIA"), QStringLiteral("\\.BI? ([a-z][a-z-]*)"));
}

// ".TP" then ".B NAME" in the page's environment section.
QSet<QString> pageVariables(const QString &page)
{
    return sectionItems(page, QStringLiteral("ENVIRONMENT|ŚRODOWISKO"), QStringLiteral("\\.B ([A-Z_][A-Z0-9_]*)"));
}

// The text of one source: a folder's files, a file, or "file:function", the
// body of one function of a file (from its name at a line's start to the
// first closing brace at a line's start).
QString sourceText(const QString &source)
{
    const QString function = source.section(u':', 1);
    const QString path = QStringLiteral(VELMARO_SOURCE_DIR "/") + source.section(u':', 0, 0);
    if (QFileInfo(path).isDir()) {
        QString text;
        for (QDirIterator it(path, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files); it.hasNext();)
            text += QString::fromUtf8(readFileBytes(it.next()));
        return text;
    }
    const QString text = QString::fromUtf8(readFileBytes(path));
    if (function.isEmpty())
        return text;
    const QRegularExpression body(QStringLiteral("^\\w[^\\n]* %1\\(.*?^\\}$").arg(function),
                                  QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    return body.match(text).captured();
}

// The environment variables the sources read, by qEnvironmentVariable*() or qgetenv().
QSet<QString> variablesRead(const QStringList &sources)
{
    static const QRegularExpression read(
        QStringLiteral("(?:qEnvironmentVariable\\w*|qgetenv)\\(\"([A-Z_][A-Z0-9_]*)\"\\)"));
    QSet<QString> found;
    for (const QString &source : sources) {
        for (const QRegularExpressionMatch &match : read.globalMatch(sourceText(source)))
            found.insert(match.captured(1));
    }
    return found;
}

QStringList filesIn(const QString &folder)
{
    QStringList found;
    for (QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        found.append(it.next());
    return found;
}

QString sorted(const QSet<QString> &names)
{
    QStringList list = names.values();
    list.sort();
    return list.join(u' ');
}

} // namespace

// Each program's own help against its manual pages, and one version everywhere.
class ManualPagesTest : public QObject {
    Q_OBJECT
private slots:
    void pagesNameWhatTheHelpNames_data();
    void pagesNameWhatTheHelpNames();
    void polishPageSaysWhatTheHelpSays();
    void pagesNameTheEnvironmentTheCodeReads_data();
    void pagesNameTheEnvironmentTheCodeReads();
    void everyProgramKeepsItsWord_data();
    void everyProgramKeepsItsWord();
};

void ManualPagesTest::pagesNameWhatTheHelpNames_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    QTest::newRow("velmaro") << "velmaro" << "man1/velmaro.1";
    QTest::newRow("velmaro, Polish") << "velmaro" << "pl/man1/velmaro.1";
    QTest::newRow("velmaro-cli") << "velmaro-cli" << "man1/velmaro-cli.1";
    QTest::newRow("velmaro-cli, Polish") << "velmaro-cli" << "pl/man1/velmaro-cli.1";
    QTest::newRow("velmaro-emu") << "velmaro-emu" << "man1/velmaro-emu.1";
}

void ManualPagesTest::pagesNameWhatTheHelpNames()
{
    QFETCH(QString, program);
    QFETCH(QString, page);
    const Output help = runProgram(program, {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    const QString text = manualPage(page);
    QVERIFY2(!text.isEmpty(), qPrintable(page));
    QVERIFY(text.contains(QStringLiteral("\"velmaro %1\"").arg(QLatin1String(ProgramVersion))));
    // Dated by the build: a real day, none yet to come.
    static const QRegularExpression heading(QStringLiteral("^\\.TH \\S+ 1 \"([0-9-]+)\""), QRegularExpression::MultilineOption);
    const QDate dated = QDate::fromString(heading.match(text).captured(1), Qt::ISODate);
    QVERIFY2(dated.isValid() && dated <= QDate::currentDate(), qPrintable(heading.match(text).captured()));

    QCOMPARE(sorted(longOptions(text)), sorted(longOptions(help.out)));
    QCOMPARE(sorted(pageCommands(text)), sorted(helpCommands(help.out)));
}

// What the help says of a command, the Polish page says too: each word of
// the summary is in the command's item or in those of the options its usage
// names, so a summary and a page that tell different stories (ports tried
// one after another against all at once) do not both stand.
void ManualPagesTest::polishPageSaysWhatTheHelpSays()
{
    const Output help = runProgram(QStringLiteral("velmaro-cli"), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    const QString page = manualPage(QStringLiteral("pl/man1/velmaro-cli.1"));
    const QHash<QString, QString> commands = sectionTexts(page, QStringLiteral("POLECENIA"));
    const QHash<QString, QString> options = sectionTexts(page, QStringLiteral("OPCJE"));
    static const QRegularExpression entry(QStringLiteral("^  velmaro-cli ([a-z][a-z-]*)(.*)\\n      (.*)$"),
                                          QRegularExpression::MultilineOption);
    QStringList compared;
    QStringList unsaid;
    for (const QRegularExpressionMatch &match : entry.globalMatch(help.out)) {
        const QString command = match.captured(1);
        QString described = commands.value(command);
        for (const QString &option : longOptions(match.captured(2)))
            described += options.value(option);
        const QSet<QString> missing = wordStems(match.captured(3)) - wordStems(described);
        if (!missing.isEmpty())
            unsaid.append(command + QStringLiteral(": ") + sorted(missing));
        compared.append(command);
    }
    QCOMPARE(unsaid.join(QStringLiteral("; ")), QString());
    QCOMPARE(compared.size(), commands.size());
}

// Each variable a program's sources read is on its pages, and the pages name
// no variable of the program's own that nothing reads any more.
void ManualPagesTest::pagesNameTheEnvironmentTheCodeReads_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("sources");
    const QStringList window{"src/config", "src/line", "src/operations", "src/ports", "src/series", "src/app", "src/windows", "src/editors"};
    const QStringList cli{"src/config", "src/line", "src/operations", "src/ports", "src/series", "src/cli"};
    // The emulator takes from the tool's port naming only the ports folder.
    const QStringList emulator{"tools/emulator", "src/line/port_names.cpp:portsFolder"};
    QTest::newRow("velmaro") << "man1/velmaro.1" << window;
    QTest::newRow("velmaro, Polish") << "pl/man1/velmaro.1" << window;
    QTest::newRow("velmaro-cli") << "man1/velmaro-cli.1" << cli;
    QTest::newRow("velmaro-cli, Polish") << "pl/man1/velmaro-cli.1" << cli;
    QTest::newRow("velmaro-emu") << "man1/velmaro-emu.1" << emulator;
}

void ManualPagesTest::pagesNameTheEnvironmentTheCodeReads()
{
    QFETCH(QString, page);
    QFETCH(QStringList, sources);
    for (const QString &source : sources)
        QVERIFY2(!sourceText(source).isEmpty(), qPrintable(source));
    const QSet<QString> read = variablesRead(sources);
    QVERIFY(read.contains(QStringLiteral("VELMARO_PORTS_DIR")));
    const QSet<QString> documented = pageVariables(manualPage(page));

    QCOMPARE(sorted(read - documented), QString());
    QSet<QString> stale;
    for (const QString &name : documented) {
        if (name.startsWith(u"VELMARO_") && !read.contains(name))
            stale.insert(name);
    }
    QCOMPARE(sorted(stale), QString());
}

void ManualPagesTest::everyProgramKeepsItsWord_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");  // a pattern for the whole output
    const QString version = QRegularExpression::escape(QLatin1String(ProgramVersion));
    for (const char *name : {"velmaro", "velmaro-cli", "velmaro-emu", "velmaro-manual", "velmaro-icon"}) {
        const QString program = QLatin1String(name);
        for (const char *option : {"--version", "-v"}) {
            QTest::addRow("%s %s", name, option) << program << QStringList{QLatin1String(option)} << 0
                                                 << QStringLiteral("%1 %2\n").arg(program, version);
        }
        QTest::addRow("%s --help", name) << program << QStringList{"--help"} << 0
                                         << QStringLiteral("(Użycie|Usage|usage): .*");
    }
    // An option it does not know is not the name of a folder to fill.
    QTest::newRow("velmaro-icon --big") << "velmaro-icon" << QStringList{"--big"} << 2 << QString();
    QTest::newRow("velmaro-icon FOLDER -x") << "velmaro-icon" << QStringList{"icons", "-x"} << 2 << QString();
}

// --help and --version answer with exit 0 and write nothing anywhere: not in
// the folder they run in, nor in the user's folders.
void ManualPagesTest::everyProgramKeepsItsWord()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QTemporaryDir scratch;
    const QString working = scratch.filePath(QStringLiteral("working"));
    QVERIFY(QDir().mkpath(working));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "VELMARO_PORTS_DIR"})
        environment.insert(QLatin1String(variable), scratch.filePath(QLatin1String(variable)));

    QProcess process;
    process.setWorkingDirectory(working);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMARO_BIN_DIR "/") + program, arguments);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), exitCode);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpression whole(QRegularExpression::anchoredPattern(output),
                                   QRegularExpression::DotMatchesEverythingOption);
    QVERIFY2(whole.match(out).hasMatch(), qPrintable(out));
    QCOMPARE(filesIn(scratch.path()), QStringList{working});
}

QTEST_MAIN(ManualPagesTest)
#include "tst_manual_pages.moc"
