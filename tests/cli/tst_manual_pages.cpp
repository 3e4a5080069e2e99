#include <QProcess>
#include <QRegularExpression>
#include <QSet>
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

// ".TP" then ".B name" or ".BI name ..." in the page's commands section.
QSet<QString> pageCommands(const QString &page)
{
    static const QRegularExpression section(QStringLiteral("^\\.SH (COMMANDS|POLECENIA)\\n(.*?)(^\\.SH |\\z)"),
                                            QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression item(QStringLiteral("^\\.TP\\n\\.BI? ([a-z][a-z-]*)"), QRegularExpression::MultilineOption);
    QSet<QString> found;
    for (const QRegularExpressionMatch &match : item.globalMatch(section.match(page).captured(2)))
        found.insert(match.captured(1));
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
    void everyProgramTellsTheProjectsVersion_data();
    void everyProgramTellsTheProjectsVersion();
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

    QCOMPARE(sorted(longOptions(text)), sorted(longOptions(help.out)));
    QCOMPARE(sorted(pageCommands(text)), sorted(helpCommands(help.out)));
}

void ManualPagesTest::everyProgramTellsTheProjectsVersion_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("velmaro") << "velmaro";
    QTest::newRow("velmaro-cli") << "velmaro-cli";
    QTest::newRow("velmaro-emu") << "velmaro-emu";
}

void ManualPagesTest::everyProgramTellsTheProjectsVersion()
{
    QFETCH(QString, program);
    const Output version = runProgram(program, {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("%1 %2\n").arg(program, QLatin1String(ProgramVersion)));
}

QTEST_MAIN(ManualPagesTest)
#include "tst_manual_pages.moc"
