/*
 * Runs the built velmaro-cli as a child process in a temporary working folder and checks its exit
 * code, standard output, standard error and the files it leaves behind. Each test builds its input
 * from fixture files, or from the default file with chosen lines replaced, then runs one or more
 * commands through run() and compares the results with exact Polish messages. For check and
 * resave, 0 means nothing to report, 1 means warnings only and 2 means at least one error or a
 * refused input; diff returns 1 when the files differ. A run that hangs or does not exit normally
 * comes back as exit code -1, so it fails the comparison instead of stalling the suite.
 */
#include "config/module_history.h"
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "support/core_texts.h"
#include "support/program_run.h"

using namespace velmaro;

namespace {

// The outcome of one run. exitCode stays at -1 and both texts stay empty when the process does not
// finish normally within the time allowed, so such a run never matches any expected code.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Fixture paths are absolute, built from the source folder the build defines, because run() starts
// the program in m_folder and not in the source tree.
QString fixture(const QString &name)
{
    return QStringLiteral(VELMARO_SOURCE_DIR "/tests/cli/fixtures/") + name;
}

} // namespace

// All slots and every data row share m_folder for the life of the test object, so files one test
// leaves can still be there for the next. The tests therefore pick distinct names or check whether
// a file already exists.
class CliTest : public QObject {
    Q_OBJECT
private slots:
    void help();
    void usageErrors_data();
    void usageErrors();
    void newWritesTheDefaultFile();
    void resaveAppliesTheLoaderRules();
    void replacedFileIsKeptInTheHistory_data();
    void replacedFileIsKeptInTheHistory();
    void fileErrors();
    void checkListsFindings_data();
    void checkListsFindings();
    void inputThatIsNoFileIsRefusedAtOnce_data();
    void inputThatIsNoFileIsRefusedAtOnce();
    void outputThatIsNoFileIsRefusedAtOnce_data();
    void outputThatIsNoFileIsRefusedAtOnce();
    void diffListsDifferingFields();
    void diffComparesWholeSettingsOnly_data();
    void diffComparesWholeSettingsOnly();

private:
    // By default run() uses the built velmaro-cli with the caller's environment.
    // replacedFileIsKeptInTheHistory passes a copied program and its own environment instead.
    Run run(const QStringList &arguments,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
            const QString &program = builtProgram(QStringLiteral("velmaro-cli")));
    // The working folder of every run, so relative names in the arguments are read and written
    // here.
    QTemporaryDir m_folder;
};

Run CliTest::run(const QStringList &arguments, const QProcessEnvironment &environment, const QString &program)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_folder.path());
    process.start(program, arguments);
    Run result;
    // The 30-second limit bounds a run that would hang, such as one held by a pipe. A timeout or a
    // crash returns the default Run with exit code -1 and empty output, which every exact
    // comparison then rejects.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

void CliTest::help()
{
    // Help goes to standard output with exit code 0 and nothing at all on standard error.
    const Run result = run({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.contains(QStringLiteral("velmaro-cli new PLIK")));
    QVERIFY(result.out.contains(QStringLiteral("velmaro-cli resave WEJŚCIE WYJŚCIE")));
    QCOMPARE(result.err, QString());
}

void CliTest::usageErrors_data()
{
    // Each row is a malformed command line: none at all, an unknown command, or the wrong number
    // of file arguments.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"programuj"};
    QTest::newRow("new without a file") << QStringList{"new"};
    QTest::newRow("new with two files") << QStringList{"new", "a", "b"};
    QTest::newRow("resave with one file") << QStringList{"resave", "a"};
}

void CliTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Run result = run(arguments);
    // A usage error must end with exit code 2, exactly one line on standard error, nothing on
    // standard output and no file created in the working folder.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QString());
    // One newline and more than one character together mean a one-line message that is not empty,
    // not just a bare newline.
    QCOMPARE(result.err.count(u'\n'), 1);
    QVERIFY(result.err.size() > 1);
    QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), QStringList());
}

void CliTest::newWritesTheDefaultFile()
{
    // The extension is written in lower case: asking for Nowy.UST yields Nowy.ust, identical byte
    // for byte to the fixture, and no file under the name as typed.
    const Run result = run({QStringLiteral("new"), QStringLiteral("Nowy.UST")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFileBytes(m_folder.filePath(QStringLiteral("Nowy.ust"))), readFileBytes(fixture(QStringLiteral("new.ust"))));
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("Nowy.UST"))));
}

void CliTest::resaveAppliesTheLoaderRules()
{
    // Polish texts, odd codes, values the controls do not take, numbers the
    // editors cut and a telephone number too short to keep.
    const Run result = run({QStringLiteral("resave"), fixture(QStringLiteral("odd.ust")), QStringLiteral("x.txt")});
    // The exit code is 2 because at least one finding is an error, yet the output is still
    // written, with .ust appended to x.txt.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QStringLiteral("Zapisano: x.txt.ust\n"));
    QCOMPARE(readFileBytes(m_folder.filePath(QStringLiteral("x.txt.ust"))),
             readFileBytes(fixture(QStringLiteral("odd-resaved.ust"))));
    // Every value written otherwise than read is named by its line; plain
    // decimal and a time in full are the same values.
    QStringList named;
    // Each finding's line number is the text between "wiersz " and the next colon. A finding
    // without "wiersz " adds an empty entry, which makes the list comparison fail.
    for (const QString &line : result.err.split(u'\n', Qt::SkipEmptyParts))
        named << line.section(QStringLiteral("wiersz "), 1).section(u':', 0, 0);
    QCOMPARE(named, (QStringList{"4", "12", "19", "24", "29", "30", "75", "79", "84", "85", "37"}));
    QVERIFY(result.err.contains(QStringLiteral("błąd: Abonent 3 – Numer telefonu – wiersz 37: „112” ma mniej niż 7 "
                                               "znaków, plik takiego numeru nie przechowuje; zostanie użyte „+48”.")));
}

void CliTest::replacedFileIsKeptInTheHistory_data()
{
    // The protection is checked for both commands that write a file; resave's output "klient" gets
    // .ust appended and so lands on the same path as the new row's output.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("new") << QStringList{"new", "klient.ust"};
    QTest::newRow("resave") << QStringList{"resave", fixture(QStringLiteral("new.ust")), "klient"};
}

// The README's first example must not cost a customer's file.
void CliTest::replacedFileIsKeptInTheHistory()
{
    QFETCH(QStringList, arguments);
    const QString path = m_folder.filePath(QStringLiteral("klient.ust"));
    // A file neither command would write, so the test can tell whether it was replaced: the
    // resaved fixture with each "+48" lengthened into a full number.
    const QByteArray customer = readFileBytes(fixture(QStringLiteral("odd-resaved.ust"))).replace("+48", "+48601234567");
    QTemporaryDir data;
    // A copy without a setup.txt beside it keeps its history in the user's data folder.
    const QString installed = data.filePath(QStringLiteral("velmaro-cli"));
    // Every run below uses this copy, not the program in the build folder.
    QVERIFY(QFile::copy(QStringLiteral(VELMARO_BIN_DIR "/velmaro-cli"), installed));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    // No history to keep it in: the file stays as it is.
    QVERIFY(writeFileBytes(path, customer));
    // A plain file where the velmaro data folder would go makes creating the history folder fail.
    QVERIFY(writeFileBytes(data.filePath(QStringLiteral("velmaro")), "not a folder"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    // The refusal is exit code 2 with this exact line, and the customer's bytes must remain on
    // disk.
    const Run refused = run(arguments, environment, installed);
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.err, QStringLiteral("Nie można zachować poprzedniej wersji pliku w historii - nie zapisano: klient.ust\n"));
    QCOMPARE(readFileBytes(path), customer);

    // With the blocking file removed, the same command succeeds and replaces the file.
    QVERIFY(QFile::remove(data.filePath(QStringLiteral("velmaro"))));
    const Run replaced = run(arguments, environment, installed);
    QCOMPARE(replaced.exitCode, 0);
    QVERIFY(readFileBytes(path) != customer);
    // The history is read directly at velmaro/historia under XDG_DATA_HOME. It must hold exactly
    // one entry, of kind Replaced, whose content is the customer's original bytes.
    const QList<HistoryEntry> kept = ModuleHistory(data.filePath(QStringLiteral("velmaro/historia"))).entries();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().kind, HistoryKind::Replaced);
    QCOMPARE(ModuleHistory::content(kept.first()), customer);
}

void CliTest::fileErrors()
{
    // A missing input ends with exit code 2, names the file on standard error and creates no
    // output.
    const Run missing = run({QStringLiteral("resave"), QStringLiteral("brak.ust"), QStringLiteral("wynik")});
    QCOMPARE(missing.exitCode, 2);
    QVERIFY(missing.err.contains(QStringLiteral("brak.ust")));
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("wynik.ust"))));

    // No room beside this name for the temporary file: the old file stays.
    const QString kept = QString(250, u'k') + QStringLiteral(".ust");
    // 250 k's plus ".ust" make a 254-character name, near the usual 255-byte limit, so any longer
    // temporary name beside it cannot be created. The old content must survive, and the error must
    // be one line.
    QVERIFY(writeFileBytes(m_folder.filePath(kept), "old\r\n"));
    const Run unwritable = run({QStringLiteral("new"), kept});
    QCOMPARE(unwritable.exitCode, 2);
    QCOMPARE(unwritable.err.count(u'\n'), 1);
    QCOMPARE(readFileBytes(m_folder.filePath(kept)), QByteArray("old\r\n"));
}

namespace {

// utf8 keeps the bytes exactly as written in the source; windows1250 encodes Polish text into the
// code page the program writes its settings files in.
QByteArray utf8(const char *text) { return QByteArray(text); }
QByteArray windows1250(const QString &text) { return QStringEncoder("windows-1250").encode(text); }

// The default file with some of its lines (numbered from 1) replaced.
QByteArray withLines(const QMap<int, QByteArray> &replaced)
{
    // The fixture's lines end in CR LF, so splitting on LF leaves the CR on each line; that is why
    // a replacement gets '\r' appended before the join. Keys count from 1, so key 27 replaces
    // index 26.
    QList<QByteArray> lines = readFileBytes(fixture(QStringLiteral("new.ust"))).split('\n');
    for (auto line = replaced.begin(); line != replaced.end(); ++line)
        lines[line.key() - 1] = line.value() + '\r';
    return lines.join('\n');
}

} // namespace

void CliTest::checkListsFindings_data()
{
    // Each row gives the file content, check's exit code, check's exact output lines, and one line
    // number together with the bytes resave must write on that line.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");
    // One line of the file resave writes from it, as loaded.
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("loaded");

    const QByteArray fresh = readFileBytes(fixture(QStringLiteral("new.ust")));
    // Prepended in the rows that model a file beginning with the UTF-8 mark.
    const QByteArray mark("\xef\xbb\xbf");
    const QString noTest = QStringLiteral("ostrzeżenie: Czasy testów – [A] – Test jest włączony, ale żaden wiersz "
                                          "reakcji „Test o godz. A” go nie zgłasza.");
    // Exit code 0 and only the summary line: there is nothing to report.
    QTest::newRow("clean") << fresh << 0 << QStringList{"Błędy: 0, ostrzeżenia: 0"} << 1 << QByteArray();
    // What the README's "Try it" programs is a file the check has nothing to say of.
    QTest::newRow("sample of Try it") << readFileBytes(QStringLiteral(VELMARO_SOURCE_DIR "/data/przyklad.ust")) << 0
                                      << QStringList{"Błędy: 0, ostrzeżenia: 0"} << 27 << QByteArray("+48601234567");
    // Too few digits to dial is only a warning, exit code 1, and resave keeps the number as
    // written.
    QTest::newRow("number too short")
        << withLines({{27, "+4860123"}}) << 1
        << QStringList{"ostrzeżenie: Abonent 1 – Numer telefonu – „+4860123” ma za mało cyfr, żeby go wybrać.",
                       "Błędy: 0, ostrzeżenia: 1"} << 27 << QByteArray("+4860123");
    // "+48112" has 6 characters, fewer than 7, which adds an error and exit code 2; resave writes
    // "+48" in its place.
    QTest::newRow("number too short to keep")
        << withLines({{27, "+48112"}}) << 2
        << QStringList{"ostrzeżenie: Abonent 1 – Numer telefonu – „+48112” ma za mało cyfr, żeby go wybrać.",
                       "błąd: Abonent 1 – Numer telefonu – wiersz 27: „+48112” ma mniej niż 7 znaków, plik takiego "
                       "numeru nie przechowuje; zostanie użyte „+48”.",
                       "Błędy: 1, ostrzeżenia: 1"} << 27 << QByteArray("+48");
    // A letter in the number is an error, yet resave writes the value back unchanged.
    QTest::newRow("number with letters")
        << withLines({{27, "+48 6O1 234"}}) << 2
        << QStringList{"błąd: Abonent 1 – Numer telefonu – „+48 6O1 234”: dozwolony jest tylko „+” na początku i "
                       "cyfry, np. +48601234567.",
                       "Błędy: 1, ostrzeżenia: 0"} << 27 << QByteArray("+48 6O1 234");
    // Two lines instead of 322: the truncation and the unusable password are the two errors. The
    // first line also draws three password warnings; its 25 characters are counted as characters,
    // not bytes.
    QTest::newRow("not a settings file")
        << windows1250(QStringLiteral("Zamówienie: czujki 4 szt.\r\nsyrena\r\n")) << 2
        << QStringList{"błąd: Plik ustawień – Pełnych wierszy: 2 zamiast 322 – plik jest ucięty albo to inny plik.",
                       "błąd: Hasło – Pierwszy wiersz „Zamówienie: czujki 4” nie może być hasłem modułu.",
                       "ostrzeżenie: Hasło – Zawiera odstęp: łatwo go pominąć przy wpisywaniu.",
                       "ostrzeżenie: Hasło – Zawiera znaki spoza ASCII (np. polskie litery): moduł może ich nie przyjąć.",
                       "ostrzeżenie: Hasło – Ma 25 znaków; moduł może nie przyjąć hasła dłuższego niż 16.",
                       "Błędy: 2, ostrzeżenia: 3"} << 3 << QByteArray(" 0 ");

    // Notepad's "UTF-8": the mark is no part of the password.
    QTest::newRow("UTF-8 with a mark, ASCII") << mark + withLines({{1, "1234"}}) << 0
                                               << QStringList{"Błędy: 0, ostrzeżenia: 0"} << 1 << QByteArray("1234");
    // The shared start of the UTF-8 warning; each row ends it with a full stop or with the
    // code-page clause.
    const QString utf8Read = QStringLiteral("ostrzeżenie: Plik ustawień – Plik jest zapisany w UTF-8 (np. przez "
                                            "Notatnik) i tak został odczytany; program zapisuje pliki w Windows-1250");
    // Polish letters given in UTF-8 are read as such and written back in Windows-1250, with only
    // the encoding warning.
    QTest::newRow("UTF-8 with a mark, Polish letters")
        << mark + withLines({{1, "1234"}, {70, utf8("W\xc5\x82" "amanie \xe2\x80\x93 strefa 2")}}) << 1
        << QStringList{utf8Read + u'.', "Błędy: 0, ostrzeżenia: 1"} << 70 << windows1250(QStringLiteral("Włamanie – strefa 2"));
    // Without a mark, UTF-8 is still recognised by its content and draws the same warning.
    QTest::newRow("UTF-8 without a mark") << withLines({{70, utf8("Zaż\xc3\xb3\xc5\x82\xc4\x87")}}) << 1
                                          << QStringList{utf8Read + u'.', "Błędy: 0, ostrzeżenia: 1"} << 70
                                          << windows1250(QStringLiteral("Zażółć"));
    // A character Windows-1250 lacks is written as "?", which adds a second warning naming that
    // line and the replacement.
    QTest::newRow("UTF-8 beyond the code page")
        << mark + withLines({{1, "1234"}, {70, utf8("Alarm \xe2\x98\x85")}}) << 1
        << QStringList{utf8Read + QStringLiteral(", a znaki spoza tej strony kodowej zapisze jako „?”."),
                       "ostrzeżenie: Reakcja 1 – Treść SMS – wiersz 70: „Alarm ★” ma znaki, których nie ma w "
                       "Windows-1250; zostanie użyte „Alarm ?”.",
                       "Błędy: 0, ostrzeżenia: 2"} << 70 << QByteArray("Alarm ?");
    // Without a mark, bytes the code page could not have held are no UTF-8 text of this program.
    QTest::newRow("UTF-8 beyond the code page, no mark")
        << withLines({{70, utf8("Alarm \xd0\x96")}}) << 0 << QStringList{"Błędy: 0, ostrzeżenia: 0"} << 70
        << QByteArray("Alarm \xd0\x96");
    // Without a mark, Windows-1250 text whose bytes happen to form valid UTF-8 stays Windows-1250:
    // no warning, and no change on resave.
    QTest::newRow("Windows-1250 that is valid UTF-8")
        << withLines({{70, windows1250(QStringLiteral("ALARM PÓŁNOC"))}}) << 0 << QStringList{"Błędy: 0, ostrzeżenia: 0"}
        << 70 << windows1250(QStringLiteral("ALARM PÓŁNOC"));
    // A mark followed by bytes that are not valid UTF-8 falls back to Windows-1250 with a warning,
    // and the text is kept.
    QTest::newRow("a mark, then Windows-1250")
        << mark + withLines({{70, windows1250(QStringLiteral("Włamanie"))}}) << 1
        << QStringList{"ostrzeżenie: Plik ustawień – Plik zaczyna się znacznikiem UTF-8, ale nie jest poprawnym UTF-8: "
                       "odczytano go jako Windows-1250.",
                       "Błędy: 0, ostrzeżenia: 1"} << 70 << windows1250(QStringLiteral("Włamanie"));

    // Values the loader replaces or cuts.
    QTest::newRow("test time 25:00:00") << withLines({{3, " 1 "}, {11, "25:00:00"}}) << 2
        << QStringList{"błąd: Czasy testów – [A] – wiersz 11: „25:00:00” nie jest godziną (GG:MM:SS); zostanie użyte „00:00:00”.",
                       noTest, "Błędy: 1, ostrzeżenia: 1"} << 11 << QByteArray("00:00:00");
    QTest::newRow("test time 7:30 PM") << withLines({{3, " 1 "}, {11, "7:30 PM"}}) << 2
        << QStringList{"błąd: Czasy testów – [A] – wiersz 11: „7:30 PM” nie jest godziną (GG:MM:SS); zostanie użyte „00:00:00”.",
                       noTest, "Błędy: 1, ostrzeżenia: 1"} << 11 << QByteArray("00:00:00");
    // The same kind of bad time with the test not ticked is only a warning, exit code 1, but it is
    // still written as 00:00:00.
    QTest::newRow("test time 12:60:00, test off") << withLines({{12, "12:60:00"}}) << 1
        << QStringList{"ostrzeżenie: Czasy testów – [B] – wiersz 12: „12:60:00” nie jest godziną (GG:MM:SS); zostanie użyte „00:00:00”.",
                       "Błędy: 0, ostrzeżenia: 1"} << 12 << QByteArray("00:00:00");
    // A choice outside -1..2 is an error, and resave writes " 0 " padded with spaces like the
    // other choice lines.
    QTest::newRow("choice out of range") << withLines({{19, " 3 "}}) << 2
        << QStringList{"błąd: Funkcje specjalne – Uzbrojenie/rozbrojenie IN8 – wiersz 19: „ 3 ” jest poza zakresem -1..2; "
                       "zostanie użyte „0”.",
                       "Błędy: 1, ostrzeżenia: 0"} << 19 << QByteArray(" 0 ");
    // A check box given as "7" also comes back as " 0 ", with the spaces.
    QTest::newRow("check box out of range") << withLines({{22, "7"}}) << 2
        << QStringList{"błąd: Funkcje specjalne – Głośne – wiersz 22: „7” jest poza zakresem 0..2; zostanie użyte „0”.",
                       "Błędy: 1, ostrzeżenia: 0"} << 22 << QByteArray(" 0 ");
    // A number over its maximum is cut to it: here 300 becomes 255, and in the next row 75 becomes
    // 60.
    QTest::newRow("300 cut to 255") << withLines({{24, "300"}}) << 2
        << QStringList{"błąd: Funkcje specjalne – OUT2 (SYRENA) – czas – wiersz 24: „300” przekracza 255; zostanie użyte „255”.",
                       "Błędy: 1, ostrzeżenia: 0"} << 24 << QByteArray("255");
    QTest::newRow("75 cut to 60") << withLines({{29, "75"}}) << 2
        << QStringList{"błąd: Abonent 1 – CLIP przez – wiersz 29: „75” przekracza 60; zostanie użyte „60”.",
                       "Błędy: 1, ostrzeżenia: 0"} << 29 << QByteArray("60");
    // An unknown event code is an error and becomes "0".
    QTest::newRow("unknown event") << withLines({{67, "30"}}) << 2
        << QStringList{"błąd: Reakcja 1 – Zdarzenie – wiersz 67: „30” nie jest kodem zdarzenia; zostanie użyte „0”.",
                       "Błędy: 1, ostrzeżenia: 0"} << 67 << QByteArray("0");
    QTest::newRow("lines past the end") << fresh + "\r\nnotatka: klucz u s\xb9siada\r\n" << 1
        << QStringList{"ostrzeżenie: Plik ustawień – Po wierszu 322 plik ma jeszcze wierszy: 2 (wiersz 324: "
                       "„notatka: klucz u sąs”); program je pomija.",
                       "Błędy: 0, ostrzeżenia: 1"} << 322 << QByteArray();
    // 2 MiB of 'x' after the file draw one extra-line warning quoting the first 20 characters,
    // plus an error because only the first 1 MiB is read.
    QTest::newRow("over the size bound") << fresh + QByteArray(2 * 1024 * 1024, 'x') << 2
        << QStringList{"ostrzeżenie: Plik ustawień – Po wierszu 322 plik ma jeszcze wierszy: 1 (wiersz 323: "
                       "„xxxxxxxxxxxxxxxxxxxx”); program je pomija.",
                       "błąd: Plik ustawień – Plik ma ponad 1 MiB; program czyta tylko jego początek.",
                       "Błędy: 1, ostrzeżenia: 1"} << 322 << QByteArray();

    // File content quoted as the trace shows it: nothing cuts the message or reaches the terminal.
    QTest::newRow("control bytes quoted") << withLines({{27, QByteArray("+48\x1b[2J\0" "601", 11)}}) << 2
        << QStringList{"błąd: Plik ustawień – Zawiera bajty, których nie ma w pliku tekstowym (np. NUL).",
                       "błąd: Abonent 1 – Numer telefonu – „+48<1B>[2J<00>601”: dozwolony jest tylko „+” na początku i "
                       "cyfry, np. +48601234567.",
                       "Błędy: 2, ostrzeżenia: 0"} << 27 << QByteArray("+48\x1b[2J\0" "601", 11);
}

void CliTest::checkListsFindings()
{
    QFETCH(QByteArray, content);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QFETCH(int, line);
    const QString path = m_folder.filePath(QStringLiteral("klient.ust"));
    // check reads the file from m_folder under a fixed name, which each row overwrites.
    QVERIFY(writeFileBytes(path, content));

    const Run result = run({QStringLiteral("check"), path});

    // check writes its findings to standard output, nothing to standard error, and leaves the
    // input exactly as it was.
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, lines.join(u'\n') + u'\n');
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(readFileBytes(path), content);

    // resave names what check names of the values it does not keep, and ends as check would for them.
    const Run resaved = run({QStringLiteral("resave"), path, QStringLiteral("wynik")});
    // The check runs only one way: resave may print fewer findings than check, and it never prints
    // check's summary line.
    const QStringList said = resaved.err.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &finding : said)
        QVERIFY2(lines.contains(finding), qPrintable(finding));
    // The expected code is derived from resave's own findings: 2 if any starts with "błąd: ",
    // otherwise 1 if any were printed, otherwise 0; a row whose resave prints only warnings must
    // end with 1.
    QCOMPARE(resaved.exitCode, !said.filter(QStringLiteral("błąd: ")).isEmpty() ? 2 : said.isEmpty() ? 0 : 1);
    const QList<QByteArray> written = readFileBytes(m_folder.filePath(QStringLiteral("wynik.ust"))).split('\n');
    // 323 pieces: 322 lines, each ending in LF, plus the empty piece after the last one.
    QCOMPARE(written.size(), 323);
    // chopped(1) removes the line's CR before the comparison with "loaded"; line numbers count
    // from 1.
    QTEST(written[line - 1].chopped(1), "loaded");
}

void CliTest::inputThatIsNoFileIsRefusedAtOnce_data()
{
    // "%1" stands for the input.
    QTest::addColumn<QStringList>("arguments");
    // Every command that reads a file must refuse the same inputs; diff receives the bad input on
    // both sides.
    QTest::newRow("check") << QStringList{"check", "%1"};
    QTest::newRow("resave") << QStringList{"resave", "%1", "z-potoku"};
    QTest::newRow("diff") << QStringList{"diff", "%1", "%1"};
}

void CliTest::inputThatIsNoFileIsRefusedAtOnce()
{
    QFETCH(QStringList, arguments);
    // Opening a pipe for reading waits for a writer that never comes.
    const QString fifo = m_folder.filePath(QStringLiteral("fifo.ust"));
    // The FIFO is created once and reused by the later data rows, since m_folder is shared; mkfifo
    // returning 0 means it was created.
    QVERIFY(QFile::exists(fifo) || QProcess::execute(QStringLiteral("mkfifo"), {fifo}) == 0);
    const QString noFile = QStringLiteral("to nie jest zwykły plik (potok, gniazdo albo urządzenie)");
    // Three inputs for each command: the FIFO, /dev/zero, which is a device, and the working
    // folder itself. Each must be refused with exit code 2 and its exact reason.
    for (const auto &[input, reason] : {std::pair{fifo, noFile}, std::pair{QStringLiteral("/dev/zero"), noFile},
                                        std::pair{m_folder.path(), QStringLiteral("to folder")}}) {
        const Run result = run(QStringList(arguments).replaceInStrings(QStringLiteral("%1"), input));
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.err, QStringLiteral("Nie można odczytać pliku %1: %2.\n").arg(input, reason));
        // For every command, resave's output name must not appear, so a refused input never leads
        // to a write.
        QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("z-potoku.ust"))));
    }
}

void CliTest::outputThatIsNoFileIsRefusedAtOnce_data()
{
    // "%1" stands for the output, "%2" for the reason.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Whether a link to a regular file gets written here, where no module answers.
    QTest::addColumn<bool>("writesLinkedFile");
    // new, resave and read-clock's trace write through a link to a regular file.
    QTest::newRow("new") << QStringList{"new", "%1"} << "Nie można zapisać pliku %1: %2.\n" << true;
    QTest::newRow("resave") << QStringList{"resave", fixture(QStringLiteral("new.ust")), "%1"}
                            << "Nie można zapisać pliku %1: %2.\n" << true;
    // read and read-clock name a port and a password. Their messages add that nothing was sent, so
    // the output is checked before the module is contacted.
    QTest::newRow("read") << QStringList{"read", "%1", "--port", "6", "--password", "1234"}
                          << "Nie można zapisać pliku %1: %2. Nic nie wysłano.\n" << false;
    QTest::newRow("trace") << QStringList{"read-clock", "--port", "6", "--trace", "%1"}
                           << "Nie można zapisać logu do pliku %1: %2 - nic nie wysłano.\n" << true;
}

// A pipe would hold the command for ever, a device would be replaced by a file.
void CliTest::outputThatIsNoFileIsRefusedAtOnce()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(bool, writesLinkedFile);
    // A fresh folder for each data row, unlike m_folder, so mkfifo never meets an existing FIFO
    // and its result can be required to be 0.
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("potok.ust"));
    const QString linkToFifo = folder.filePath(QStringLiteral("link-potok.ust"));
    const QString subfolder = folder.filePath(QStringLiteral("folder.ust"));
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {fifo}), 0);
    // A link to the FIFO must be refused as well: what counts is the file the link points to.
    QVERIFY(QFile::link(fifo, linkToFifo));
    QVERIFY(QDir().mkdir(subfolder));
    const QString noFile = QStringLiteral("to nie jest zwykły plik (potok, gniazdo albo urządzenie)");
    for (const auto &[output, reason] : {std::pair{fifo, noFile}, std::pair{linkToFifo, noFile},
                                         std::pair{subfolder, QStringLiteral("to folder")}}) {
        // Held by the pipe, the run would not end: run() gives it up as a failure.
        const Run result = run(QStringList(arguments).replaceInStrings(QStringLiteral("%1"), output));
        // QVERIFY2 reports the output and the code received, so a run that hung and came back as
        // -1 is identified.
        QVERIFY2(result.exitCode == 2, qPrintable(QStringLiteral("%1: %2").arg(output).arg(result.exitCode)));
        QCOMPARE(result.err, message.arg(output, reason));
        // The FIFO must still exist and must still not be a regular file: the refusal did not
        // replace it.
        QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    }

    // A link to a regular file: the file is written, the link stays.
    const QString file = folder.filePath(QStringLiteral("plik.ust"));
    const QString link = folder.filePath(QStringLiteral("link.ust"));
    QVERIFY(writeFileBytes(file, "old\r\n"));
    QVERIFY(QFile::link(file, link));
    // This run's result is not checked, only its effect on the link and on the file it points to.
    run(QStringList(arguments).replaceInStrings(QStringLiteral("%1"), link));
    QVERIFY(QFileInfo(link).isSymLink());
    // The link stays a link, and the target's content changes exactly when the row says the
    // command writes it.
    QCOMPARE(readFileBytes(file) != QByteArray("old\r\n"), writesLinkedFile);
}

void CliTest::diffListsDifferingFields()
{
    const QByteArray fresh = readFileBytes(fixture(QStringLiteral("new.ust")));
    QStringList lines = QString::fromLatin1(fresh).split(QStringLiteral("\r\n"));
    lines[0] = QStringLiteral("Tajne9");     // the password: never compared nor printed
    lines[10] = QStringLiteral("07:30:00");  // test time A, not ticked: no difference
    lines[2] = QStringLiteral(" 1 ");        // ticked
    lines[25] = QStringLiteral("40");        // events per hour
    lines[26] = QStringLiteral("+48601234567");
    lines[66 + 4 * 2] = QStringLiteral("21");  // row 3
    lines[67 + 4 * 2] = QStringLiteral("1");
    QVERIFY(writeFileBytes(m_folder.filePath(QStringLiteral("a.ust")), fresh));
    QVERIFY(writeFileBytes(m_folder.filePath(QStringLiteral("b.ust")), lines.join(QStringLiteral("\r\n")).toLatin1()));

    // A file compared with itself prints only the password note and the "same" line, with exit
    // code 0.
    const Run same = run({QStringLiteral("diff"), QStringLiteral("a.ust"), QStringLiteral("a.ust")});
    const QString passwordLeftOut = QStringLiteral("Nie porównano: Hasło – hasła nie porównuje się ani nie pokazuje\n");
    QCOMPARE(same.out, passwordLeftOut + QStringLiteral("Ustawienia są takie same\n"));
    QCOMPARE(same.exitCode, 0);

    const Run different = run({QStringLiteral("diff"), QStringLiteral("a.ust"), QStringLiteral("b.ust")});
    QCOMPARE(different.err, QString());
    QCOMPARE(different.out, QStringLiteral("Czasy testów – [A]: A „wyłączony”, B „07:30”\n"
                                           "Funkcje specjalne – Max. ilość zdarzeń na godz.: A „30”, B „40”\n"
                                           "Abonent 1 – Numer telefonu: A „+48”, B „+48601234567”\n"
                                           "Reakcja 3 – Zdarzenie: A „”, B „Pobudzenie Wej 1-podanie masy”\n"
                                           "Reakcja 3 – Reakcja: A „BRAK”, B „SMS”\n")
                                + passwordLeftOut + QStringLiteral("Różnice: 5\n"));
    QCOMPARE(different.exitCode, 1);

    // A missing second file gives exit code 2, with the reason on standard error.
    const Run missing = run({QStringLiteral("diff"), QStringLiteral("a.ust"), QStringLiteral("brak.ust")});
    QCOMPARE(missing.exitCode, 2);
    QCOMPARE(missing.err, QStringLiteral("Nie można odczytać pliku brak.ust: nie ma takiego pliku.\n"));
}

void CliTest::diffComparesWholeSettingsOnly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    const QByteArray whole = readFileBytes(fixture(QStringLiteral("new.ust")));
    qsizetype tenLines = 0;
    // Steps past ten newlines, so tenLines ends as the byte length of the first ten full lines.
    for (int line = 0; line < 10; ++line)
        tenLines = whole.indexOf('\n', tenLines) + 1;
    QTest::newRow("first ten lines")
        << whole.left(tenLines) << "Pełnych wierszy: 10 zamiast 322 – plik jest ucięty albo to inny plik.";
    QTest::newRow("cut inside its last line") << whole.chopped(2)
                                               << "Pełnych wierszy: 321 zamiast 322 – plik jest ucięty albo to inny plik.";
    QTest::newRow("binary") << QByteArray(whole).replace("????", QByteArray("??\0?", 4))
                            << "Zawiera bajty, których nie ma w pliku tekstowym (np. NUL).";
    // One line more than 322 is refused as well, not just read and ignored.
    QTest::newRow("more lines") << whole + "+48601234567\r\n" << "Ma więcej wierszy niż 322.";
}

// Defaults in place of what a file lacks would compare as if they were settings.
void CliTest::diffComparesWholeSettingsOnly()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QVERIFY(writeFileBytes(m_folder.filePath(QStringLiteral("cala.ust")), readFileBytes(fixture(QStringLiteral("new.ust")))));
    QVERIFY(writeFileBytes(m_folder.filePath(QStringLiteral("czesc.ust")), content));
    // Both orders, so the incomplete file is refused whether it is the first or the second
    // argument, always with nothing on standard output.
    for (const QStringList &sides : {QStringList{"cala.ust", "czesc.ust"}, QStringList{"czesc.ust", "cala.ust"}}) {
        const Run result = run(QStringList{QStringLiteral("diff")} + sides);
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, QStringLiteral("czesc.ust nie jest pełnym plikiem ustawień, nie można go porównać. %1\n").arg(reason));
    }
}

// No GUI application is needed: the tests only start processes and read files.
QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
