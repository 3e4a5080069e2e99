/*
 * Checks the communication trace, both as the log window saves it and as velmaro-cli writes it
 * with --trace, against velmaro-emu: the commands marked as sent must be exactly the commands the
 * emulator received. parseTrace splits a saved file into SavedLine entries, sentTexts keeps the
 * sent texts of one operation, and shownCommands renders the emulator's received commands in the
 * trace's visible form, so both sides compare as plain string lists. Each test runs an operation
 * on Port, stops the emulator, then parses the saved file.
 */
#include "window_faults.h"

#include "config/text_files.h"
#include "line/communication_log.h"
#include "support/program_run.h"
#include "windows/log_window.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRegularExpression>

using namespace velmaro;
using namespace velmaro::faults;

namespace {

// One line of a saved trace, taken apart.
struct SavedLine {
    // The bracketed operation name; empty for a line written without the optional "[...] " group.
    QString operation;
    // True for a "→" line, false for a "←" answer.
    bool sent = false;
    QString text;
};

// "12:00:01.234 [Odczyt] → GET<CR>"; a line of another form fails the test.
QList<SavedLine> parseTrace(const QByteArray &file)
{
    // Time stamp, an optional "[operation] ", an arrow, then the rest of the line; static so the
    // pattern is compiled once for all calls.
    static const QRegularExpression form(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d (?:\\[([^\\]]+)\\] )?(→|←) (.*)$"));
    QList<SavedLine> lines;
    const QString text = QString::fromUtf8(file);
    // A file that does not end in CRLF gives an empty list, which the callers' checks then fail
    // on.
    if (!text.endsWith(QStringLiteral("\r\n")))
        return {};
    // Dropping the final CRLF before splitting leaves no empty last element: "a\r\nb\r\n" becomes
    // "a\r\nb", which splits into "a" and "b".
    for (const QString &line : text.chopped(2).split(QStringLiteral("\r\n"))) {
        const QRegularExpressionMatch match = form.match(line);
        // A single line of another form discards the whole file, so no partly parsed trace is
        // compared.
        if (!match.hasMatch()) {
            qWarning("not a trace line: %s", qPrintable(line));
            return {};
        }
        lines << SavedLine{match.captured(1), match.captured(2) == QStringLiteral("→"), match.captured(3)};
    }
    return lines;
}

// The commands of one operation, or of all when none is named.
QStringList sentTexts(const QList<SavedLine> &lines, const QString &operation = {})
{
    QStringList sent;
    for (const SavedLine &line : lines) {
        // The default operation is a null string, which selects the sent lines of every operation.
        if (line.sent && (operation.isNull() || line.operation == operation))
            sent << line.text;
    }
    return sent;
}

// The commands as the module got them, shown as the trace shows them.
QStringList shownCommands(const QList<QByteArray> &commands)
{
    QStringList shown;
    for (const QByteArray &command : commands)
        shown << visibleText(decodeWireText(command + '\r'));
    return shown;
}

} // namespace

// The communication trace against velmaro-emu: what it says went out is
// what the module got, byte for byte.
class TraceTest : public QObject {
    Q_OBJECT

private slots:
    void windowTraceShowsWhatTheModuleGot();
    void cliTraceIsTheSame();
    void cliTraceHoldsTheReadBackOfAVerify();
};

// Programs (Ctrl+W), reads (Ctrl+R), then saves the trace twice from the log window: first with
// passwords masked, then with them shown.
void TraceTest::windowTraceShowsWhatTheModuleGot()
{
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 0, QString()});
    f.window->configuration().edit([](ModuleConfig &values) { values.modulePassword.clear(); });
    // As loaded so: programming saves nothing, and the read after it need not ask to.
    f.window->configuration().markUnmodified();
    Emulator module(Port, {"--pin", ModulePin});
    QVERIFY(module.start());

    // The spy counts finished operations: 1 after programming, 2 after the read.
    QSignalSpy finished(&f.window->session(), &ModuleSession::finished);
    f.startWithPassword(Qt::Key_W);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    // The number of commands received so far splits the emulator's list into the programming part
    // and the read part, compared separately below.
    const int programmed = module.receivedCommands().size();
    f.closeMessageBoxes();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.control(QStringLiteral("Text5"))->setFocus();
    f.startWithPassword(Qt::Key_R);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
    // The read must end confirmed, or the trace would not hold a full read to compare.
    QCOMPARE(finished.last().first().value<OperationReport>().outcome, Outcome::Confirmed);
    f.closeMessageBoxes();
    module.stop();
    const QList<QByteArray> received = module.receivedCommands();

    // "Logi", then "Zapisz".
    QTest::keyClick(f.window.get(), Qt::Key_L, Qt::ControlModifier);
    auto *log = f.window->findChild<LogWindow *>();
    QVERIFY(log);
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("masked.txt"));
    // The save dialog is replaced by a callback; path is captured by reference, so reassigning it
    // below redirects the second save.
    log->chooseSavePath = [&path](const LogWindow::PathChosen &chosen) { chosen(path); };
    auto *save = log->findChild<QPushButton *>(QStringLiteral("Command2"));
    QCOMPARE(save->text(), QStringLiteral("Zapisz"));
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    // Traces are sent to others: the access password is masked unless asked.
    const QByteArray masked = readFileBytes(path);
    // With passwords masked, the first saved line is the pass command with its digits starred.
    QCOMPARE(parseTrace(masked).first().text, QStringLiteral("pass ****<CR>"));
    QVERIFY(!masked.contains("pass 1234"));
    auto *text = log->findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
    // The window shows LF line ends and no final newline, so one LF is added and CRLF turned into
    // LF before comparing with the file.
    QCOMPARE(text->toPlainText() + QStringLiteral("\n"), QString::fromUtf8(masked).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    auto *showPasswords = log->findChild<QCheckBox *>(QStringLiteral("Check1"));
    QCOMPARE(showPasswords->text(), QStringLiteral("Pokaż hasła"));
    // The click lands near the box's left edge, halfway down, to toggle it.
    QTest::mouseClick(showPasswords, Qt::LeftButton, {}, QPoint(8, showPasswords->height() / 2));
    QVERIFY(showPasswords->isChecked());
    path = folder.filePath(QStringLiteral("log.txt"));
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());

    const QByteArray file = readFileBytes(path);
    const QList<SavedLine> lines = parseTrace(file);
    QVERIFY(!lines.isEmpty());
    // The bracketed operation names split the sent lines between programming and reading, each
    // matching its own slice of what the module got.
    QCOMPARE(sentTexts(lines, QStringLiteral("Programowanie")), shownCommands(received.mid(0, programmed)));
    QCOMPARE(sentTexts(lines, QStringLiteral("Odczyt")), shownCommands(received.mid(programmed)));
    // With passwords shown, the pass command is written in clear.
    QCOMPARE(lines.first().text, QStringLiteral("pass 1234<CR>"));
    QCOMPARE(lines.last().text, QStringLiteral("OK<CR>"));
    // The last line is the module's final OK, an answer rather than a command.
    QVERIFY(!lines.last().sent);
    // The module's answers, records with their TABs among them.
    const auto pinLine = std::find_if(lines.begin(), lines.end(), [](const SavedLine &line) {
        // A TAB inside a record is written as "<TAB>", so the emulator's PIN record shows as
        // "PIN<TAB>" followed by the pin and "<CR>".
        return !line.sent && line.text == QStringLiteral("PIN<TAB>") + ModulePin + QStringLiteral("<CR>");
    });
    QVERIFY(pinLine != lines.end());
    QCOMPARE(pinLine->operation, QStringLiteral("Odczyt"));
    // The window shows what the file holds.
    QCOMPARE(text->toPlainText() + QStringLiteral("\n"), QString::fromUtf8(file).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// A read run by velmaro-cli with --trace must log the same commands as the emulator received.
void TraceTest::cliTraceIsTheSame()
{
    PortsFolder ports;
    QTemporaryDir folder;
    Emulator module(Port, {"--pin", ModulePin});
    QVERIFY(module.start());
    const QString trace = folder.filePath(QStringLiteral("odczyt.txt"));
    const ProgramRun cli = runBuiltProgram(QStringLiteral("velmaro-cli"),
                                           {"read", folder.filePath(QStringLiteral("modul")), "--port",
                                            QString::number(Port), "--password", "1234", "--trace", trace},
                                           folder.path());
    QCOMPARE(cli.exitCode, 0);
    module.stop();

    const QList<SavedLine> lines = parseTrace(readFileBytes(trace));
    QVERIFY(!lines.isEmpty());
    const QStringList sent = sentTexts(lines, QStringLiteral("Odczyt"));
    QCOMPARE(sent.first(), QStringLiteral("pass ****<CR>"));
    // The first command is masked in the file, so only the commands after it are compared with the
    // emulator's list.
    QCOMPARE(sent.mid(1), shownCommands(module.receivedCommands()).mid(1));
    // 86 lines in all: the pass command and its OK, GET, 81 records, the PIN record and a closing
    // OK.
    QCOMPARE(lines.size(), 1 + 1 + 1 + 81 + 1 + 1);  // pass, OK, GET, records, PIN, OK
}

// A program run with --verify logs its read-back as a separate "Odczyt" operation after the
// programming.
void TraceTest::cliTraceHoldsTheReadBackOfAVerify()
{
    PortsFolder ports;
    QTemporaryDir folder;
    Configuration sample;
    fillSample(sample);
    const QString settings = folder.filePath(QStringLiteral("klient.ust"));
    QVERIFY(saveSettingsFile(sample.values(), settings));
    Emulator module(Port);
    QVERIFY(module.start());
    const QString trace = folder.filePath(QStringLiteral("programowanie.txt"));
    const ProgramRun cli = runBuiltProgram(QStringLiteral("velmaro-cli"),
                                           {"program", settings, "--verify", "--port", QString::number(Port),
                                            "--password", "1234", "--trace", trace, "--show-passwords"},
                                           folder.path());
    QCOMPARE(cli.exitCode, 0);
    module.stop();

    const QList<SavedLine> lines = parseTrace(readFileBytes(trace));
    const QList<QByteArray> received = module.receivedCommands();
    // All sent lines, whatever their operation, equal everything the module got, so no command
    // goes unlogged.
    QCOMPARE(sentTexts(lines), shownCommands(received));
    // --show-passwords leaves the pass command in clear; the read-back sends only it and GET.
    QCOMPARE(sentTexts(lines, QStringLiteral("Odczyt")), (QStringList{"pass 1234<CR>", "GET<CR>"}));
    // Every other received command belongs to programming: the total less the two read-back
    // commands.
    QCOMPARE(sentTexts(lines, QStringLiteral("Programowanie")).size(), received.size() - 2);
    QCOMPARE(lines.last().text, QStringLiteral("OK<CR>"));
}

FAULTS_TEST_MAIN(TraceTest)
#include "tst_trace.moc"
