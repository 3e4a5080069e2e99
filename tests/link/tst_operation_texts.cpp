/*
 * Checks the texts that turn an OperationReport into what the user is shown when an operation
 * ends: closingMessage's icon, title and text, endStatus, verifiedProgrammingMessage, clockText
 * with ModuleClock::dateTime, quitQuestion, and the history-not-kept helpers. Each data function
 * builds reports with the small helpers ended and withDetail, which set only the fields a row is
 * about. The matching slot then compares every produced string with the expected one. The shared
 * suffixes Cleared and MaybeCleared show which outcomes append a notice about the module's memory.
 */
#include "operations/operation_texts.h"

#include <QtTest>

using namespace velmaro;

// Needed so that Verification can serve as a QTest column type: addColumn and QFETCH only take
// registered metatypes.
Q_DECLARE_METATYPE(OperationReport::Verification)

namespace {

// Appended, starting on a new line, after the outcome's own text when the report's moduleChange is
// Cleared and the operation did not end confirmed. The password rows further down show that it is
// left out there.
const QString Cleared = QStringLiteral(
    "\nPamięć modułu została wyczyszczona, a programowanie nie zostało dokończone: moduł nie ma teraz swoich "
    "ustawień i trzeba go zaprogramować ponownie.");
// Used only for NoAnswer with ModuleChange::MaybeCleared. A NoAnswer with Written adds no notice,
// as the clock-setting row shows.
const QString MaybeCleared =
    QStringLiteral("\nPamięć modułu mogła zostać wyczyszczona: moduł trzeba zaprogramować ponownie.");

// Every other report field keeps its default, so a row states only kind, outcome and, where it
// matters, the module change, which defaults to None.
OperationReport ended(OperationKind kind, Outcome outcome, ModuleChange change = ModuleChange::None)
{
    OperationReport report;
    report.kind = kind;
    report.outcome = outcome;
    report.moduleChange = change;
    return report;
}

// Takes the report by value and returns the changed copy, so calls can be nested around ended().
// The mismatch defaults to Answer, the plain "does not fit the command" case.
OperationReport withDetail(OperationReport report, const QString &detail, Mismatch mismatch = Mismatch::Answer)
{
    report.detail = detail;
    report.mismatch = mismatch;
    return report;
}

} // namespace

class OperationTextsTest : public QObject {
    Q_OBJECT
private slots:
    void closingMessages_data();
    void closingMessages();
    void verifiedProgramming_data();
    void verifiedProgramming();
    void clockReading_data();
    void clockReading();
    void everyOperationThatLosesSomethingAsksBeforeQuitting();
    void historyNotKeptIsSaidOnlyOfAResultThatStands_data();
    void historyNotKeptIsSaidOnlyOfAResultThatStands();
};

// Icons are kept as ints because the column is declared as int. The closingMessages slot compares
// them through the same cast.
void OperationTextsTest::closingMessages_data()
{
    QTest::addColumn<OperationReport>("report");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");

    const int error = int(MessageIcon::Error);
    const int warning = int(MessageIcon::Warning);
    const int information = int(MessageIcon::Information);
    using Kind = OperationKind;

    // A confirmed outcome gets the information icon and no Cleared notice, even when the module
    // was cleared on the way.
    QTest::newRow("programming confirmed") << ended(Kind::Programming, Outcome::Confirmed, ModuleChange::Cleared)
                                           << information << "Velmaro" << "Moduł potwierdził przyjęcie ustawień"
                                           << "Zakończono!";
    QTest::newRow("PIN confirmed") << ended(Kind::Pin, Outcome::Confirmed, ModuleChange::Written) << information
                                   << "Velmaro" << "Moduł potwierdził przyjęcie ustawień" << "Zakończono!";
    QTest::newRow("read confirmed") << ended(Kind::Read, Outcome::Confirmed) << information << "Velmaro"
                                    << "Moduł zakończył przesyłanie ustawień" << "Zakończono!";
    // The missing count of 3 is written into the text, and the outcome switches the icon to
    // warning and the status to its own word.
    OperationReport incomplete = ended(Kind::Read, Outcome::Incomplete);
    incomplete.recordsMissing = 3;
    QTest::newRow("read incomplete") << incomplete << warning << "Velmaro"
                                     << "Moduł zakończył przesyłanie ustawień, ale brakuje 3 z 81 rekordów!"
                                     << "Odczyt niepełny!";
    OperationReport clock = ended(Kind::ReadClock, Outcome::Confirmed);
    // The date and time strings reach the text unchanged through clockText. A clock read also gets
    // a title of its own.
    clock.clock = ModuleClock{QStringLiteral("2009/03/05"), QStringLiteral("08:04:09")};
    QTest::newRow("clock read") << clock << information << "Velmaro-Zegar RTC modułu"
                                << "Data: 2009/03/05   Czas: 08:04:09" << "Zakończono!";
    // These outcomes produce null title and text. The information icon in these rows is a filler,
    // because the slot checks the icon only when text is non-empty. A Busy outcome has no status
    // either.
    QTest::newRow("signal read: nothing to say") << ended(Kind::SignalPoll, Outcome::Confirmed) << information
                                                 << QString() << QString() << "Zakończono!";
    QTest::newRow("busy: nothing to say") << ended(Kind::Read, Outcome::Busy) << information << QString() << QString()
                                          << QString();
    // A port failure uses an upper-case title and no status. Any detail goes on a second line, and
    // without one only the first line remains.
    QTest::newRow("port failure with its reason")
        << withDetail(ended(Kind::Read, Outcome::PortFailure), "Brak dostępu") << error << "VELMARO"
        << "Błąd otwarcia portu!\nBrak dostępu" << QString();
    QTest::newRow("port failure without one") << ended(Kind::Read, Outcome::PortFailure) << error << "VELMARO"
                                              << "Błąd otwarcia portu!" << QString();
    QTest::newRow("refused after CLEAR") << ended(Kind::Programming, Outcome::Refused, ModuleChange::Cleared) << error
                                         << "Velmaro" << "Moduł odmawia dostępu!" + Cleared << "Odmowa dostępu!";
    // Here the detail is joined directly to the sentence, and the title carries the error suffix.
    QTest::newRow("module error") << withDetail(ended(Kind::Read, Outcome::ModuleError), "042") << error
                                  << "Velmaro-Error" << "Moduł zwrócił błąd 042" << "Błąd!";
    QTest::newRow("no answer to CLEAR") << ended(Kind::Programming, Outcome::NoAnswer, ModuleChange::MaybeCleared)
                                        << warning << "Velmaro" << "Brak odpowiedzi z modułu!" + MaybeCleared
                                        << "Minął czas odpowiedzi z modułu!";
    QTest::newRow("no answer to a clock setting: written, no notice")
        << ended(Kind::SetClock, Outcome::NoAnswer, ModuleChange::Written) << warning << "Velmaro"
        << "Brak odpowiedzi z modułu!" << "Minął czas odpowiedzi z modułu!";
    QTest::newRow("unplugged") << ended(Kind::Read, Outcome::Unplugged) << error << "Velmaro"
                               << "Połączenie z modułem zostało przerwane - port przestał działać!"
                               << "Port odłączony!";
    // With the default Answer mismatch, the text names report.command and the detail, then says
    // the operation stopped.
    OperationReport outOfStep = withDetail(ended(Kind::ReadClock, Outcome::OutOfStep), "brak wiersza z datą i czasem");
    outOfStep.command = QStringLiteral("U");
    QTest::newRow("out of step") << outOfStep << error << "Velmaro"
                                 << "Odpowiedź modułu nie pasuje do polecenia U: brak wiersza z datą i czasem. Linia "
                                    "jest rozsynchronizowana, więc operację przerwano."
                                 << "Odpowiedź nie pasuje do polecenia!";
    // RepeatedRecord uses the detail as the record's name and needs no command.
    QTest::newRow("repeated record")
        << withDetail(ended(Kind::Read, Outcome::OutOfStep), "A03", Mismatch::RepeatedRecord) << error << "Velmaro"
        << "Odpowiedź modułu jest uszkodzona: rekord A03 przyszedł więcej niż raz. Odczyt przerwano, ustawienia nie "
           "zostały zmienione."
        << "Odpowiedź nie pasuje do polecenia!";
    // Overflow ignores the empty detail and gives a fixed sentence, followed by the Cleared notice
    // because the module was cleared.
    QTest::newRow("flood after CLEAR")
        << withDetail(ended(Kind::Programming, Outcome::OutOfStep, ModuleChange::Cleared), {}, Mismatch::Overflow)
        << error << "Velmaro" << "Moduł przysłał w jednej odpowiedzi więcej niż 1001 wierszy. Operację przerwano." + Cleared
        << "Odpowiedź nie pasuje do polecenia!";
    // A Clock mismatch keeps OutOfStep but gets its own text and status.
    OperationReport badClock = withDetail(ended(Kind::ReadClock, Outcome::OutOfStep), "20", Mismatch::Clock);
    QTest::newRow("clock that is no real time") << badClock << error << "Velmaro"
                                                << "Moduł przysłał niepoprawny czas: 20" << "Niepoprawny czas!";
    OperationReport copyRefused =
        withDetail(ended(Kind::Programming, Outcome::OutOfStep, ModuleChange::Cleared), {}, Mismatch::CopyRefused);
    copyRefused.command = QStringLiteral("A01");
    QTest::newRow("one copy taken, another refused")
        << copyRefused << error << "Velmaro"
        << "Moduł przyjął polecenie A01, a potem odrzucił jego powtórzenie. Operację przerwano." + Cleared
        << "Odpowiedź nie pasuje do polecenia!";
    // EarlyAnswer and UnowedAnswer quote the detail in typographic quotes and name the command,
    // but their explanations differ.
    OperationReport early = withDetail(ended(Kind::SetClock, Outcome::OutOfStep), "OK", Mismatch::EarlyAnswer);
    early.command = QStringLiteral("D");
    QTest::newRow("an answer before its command was out")
        << early << error << "Velmaro"
        << "Odpowiedź modułu nie pasuje do polecenia D: „OK” przyszło, zanim polecenie zostało wysłane w całości. "
           "Linia jest rozsynchronizowana, więc operację przerwano."
        << "Odpowiedź nie pasuje do polecenia!";
    OperationReport unowed = withDetail(ended(Kind::SetClock, Outcome::OutOfStep), "NOK", Mismatch::UnowedAnswer);
    unowed.command = QStringLiteral("D");
    QTest::newRow("an answer no copy owed")
        << unowed << error << "Velmaro"
        << "Odpowiedź modułu nie pasuje do polecenia D: „NOK” przyszło ponad liczbę wysłanych poleceń. Linia jest "
           "rozsynchronizowana, więc operację przerwano."
        << "Odpowiedź nie pasuje do polecenia!";
    // %1 is filled with where the new password came from. This notice takes the place of Cleared,
    // although the report says Cleared.
    const QString passwordInDoubt =
        "\nModuł przyjął wszystkie ustawienia, ale nie potwierdził nowego hasła %1, więc może już je mieć. Przy "
        "następnym dostępie do modułu trzeba najpierw spróbować tego nowego hasła, a dopiero gdy zostanie odrzucone "
        "– dotychczasowego.";
    OperationReport doubtful = ended(Kind::Programming, Outcome::NoAnswer, ModuleChange::Cleared);
    doubtful.newPasswordInDoubt = true;
    QTest::newRow("new password unacknowledged: that notice instead")
        << doubtful << warning << "Velmaro" << "Brak odpowiedzi z modułu!" + passwordInDoubt.arg("z pola „Hasło”")
        << "Minął czas odpowiedzi z modułu!";
    // Setting newPasswordFile on the same report switches %1 from the field wording to the file
    // name, here a.ust.
    doubtful.newPasswordFile = QStringLiteral("a.ust");
    QTest::newRow("new password from a file unacknowledged")
        << doubtful << warning << "Velmaro" << "Brak odpowiedzi z modułu!" + passwordInDoubt.arg("z pliku „a.ust”")
        << "Minął czas odpowiedzi z modułu!";
    // Refused with newPasswordRefused says the settings are in place under the old password, so
    // the Cleared notice is dropped.
    OperationReport passwordRefused = ended(Kind::Programming, Outcome::Refused, ModuleChange::Cleared);
    passwordRefused.newPasswordRefused = true;
    QTest::newRow("new password refused: the settings are there, with the old password")
        << passwordRefused << error << "Velmaro"
        << "Moduł odmawia dostępu!\nModuł przyjął wszystkie ustawienia, ale odrzucił nowe hasło z pola „Hasło”: ma "
           "teraz wysłane ustawienia z dotychczasowym hasłem, które nadal otwiera moduł."
        << "Odmowa dostępu!";
    // For InputRefused with a detail, the detail alone becomes the text, under a warning icon.
    QTest::newRow("secret refused") << withDetail(ended(Kind::Pin, Outcome::InputRefused), "PIN musi mieć od 4 do 8 cyfr")
                                    << warning << "Velmaro" << "PIN musi mieć od 4 do 8 cyfr" << "Nic nie wysłano!";
    // LineEnd means nothing was sent yet, so the icon is a warning and no module change is
    // reported.
    OperationReport lineEnd = ended(Kind::Programming, Outcome::InputRefused);
    lineEnd.inputProblem = InputProblem::LineEnd;
    lineEnd.command = QStringLiteral("A03");
    QTest::newRow("line end refused before anything went out")
        << lineEnd << warning << "Velmaro"
        << "Ustawienia wysyłane poleceniem A03 zawierają znak końca wiersza, więc moduł wziąłby je za dwa polecenia - "
           "nic nie wysłano do modułu."
        << "Nic nie wysłano!";
    // The same report is reused with command A03. LineEndOnTheWay with Cleared switches to an
    // error icon, a different sentence, the Cleared notice and a different status.
    lineEnd.inputProblem = InputProblem::LineEndOnTheWay;
    lineEnd.moduleChange = ModuleChange::Cleared;
    QTest::newRow("line end refused on the way")
        << lineEnd << error << "Velmaro"
        << "Polecenie A03 zawiera znak końca wiersza, więc moduł wziąłby je za dwa polecenia - nie zostało wysłane."
               + Cleared
        << "Nie wysłano polecenia!";
    QTest::newRow("line busy") << ended(Kind::Read, Outcome::LineBusy) << error << "Velmaro"
                               << "Moduł nadaje bez przerwy, więc nie można wysłać mu polecenia. Odczekaj chwilę i "
                                  "spróbuj ponownie; jeśli to nie pomoże, wyłącz i włącz moduł."
                               << "Moduł wciąż nadaje!";
    // The second line depends on the module change: None says the settings were not changed, and
    // Written says the last command may or may not have been taken. With Cleared, the next row
    // shows that the notice replaces that line entirely.
    QTest::newRow("interrupted before any write") << ended(Kind::Read, Outcome::Interrupted) << warning << "Velmaro"
                                                  << "Operację przerwano.\nUstawienia modułu nie zostały zmienione."
                                                  << "Przerwano!";
    QTest::newRow("interrupted after a write")
        << ended(Kind::Pin, Outcome::Interrupted, ModuleChange::Written) << warning << "Velmaro"
        << "Operację przerwano.\nNie wiadomo, czy moduł przyjął ostatnie polecenie - sprawdź jego ustawienia."
        << "Przerwano!";
    QTest::newRow("interrupted after CLEAR: the notice alone")
        << ended(Kind::Programming, Outcome::Interrupted, ModuleChange::Cleared) << warning << "Velmaro"
        << "Operację przerwano." + Cleared << "Przerwano!";
}

// Checks text before title. The icon is compared only when a text is expected, because rows
// without text carry a filler icon. Every row also checks endStatus, including null statuses.
void OperationTextsTest::closingMessages()
{
    QFETCH(OperationReport, report);
    QFETCH(int, icon);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, status);

    const ClosingMessage message = closingMessage(report);
    QCOMPARE(message.text, text);
    QCOMPARE(message.title, title);
    if (!text.isEmpty())
        QCOMPARE(int(message.icon), icon);
    QCOMPARE(endStatus(report), status);
}

void OperationTextsTest::verifiedProgramming_data()
{
    using Verification = OperationReport::Verification;
    QTest::addColumn<Verification>("verification");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");

    // Every expected text below starts with this line and a blank line, except the after-resend
    // row. That row inserts its explanation between the first line and the blank line.
    const QString confirmed = QStringLiteral("Moduł potwierdził przyjęcie ustawień\n\n");
    Verification afterResend;
    afterResend.afterResend = true;
    QTest::newRow("read back after a resend: it says why")
        << afterResend << int(MessageIcon::Information)
        << "Moduł potwierdził przyjęcie ustawień\nCzęść poleceń trzeba było wysłać ponownie, więc ustawienia odczytano "
           "z modułu i porównano z wysłanymi.\n\nModuł zawiera dokładnie te ustawienia";
    QTest::newRow("the module holds what was sent")
        << Verification{} << int(MessageIcon::Information) << confirmed + "Moduł zawiera dokładnie te ustawienia";
    Verification differs;
    // Each difference holds a name, the value sent and the value held. The held value's carriage
    // return must show as <CR>, and the count of 1 appears in the heading.
    differs.differences = {{QStringLiteral("Abonent 1 numer"), QStringLiteral("601"), QStringLiteral("60\r1")}};
    QTest::newRow("a difference, its control character shown")
        << differs << int(MessageIcon::Warning)
        << confirmed + "Moduł zawiera inne ustawienia niż wysłane – różnice: 1\n\nAbonent 1 numer: wysłano „601”, moduł zawiera „60<CR>1”";
    // A failed read-back carries its outcome, icon and message. The message is quoted after the
    // "cannot check" phrase, and its icon becomes the message's icon.
    const Verification unread{Outcome::NoAnswer, MessageIcon::Warning, QStringLiteral("Brak odpowiedzi z modułu!"), {}};
    QTest::newRow("the read-back failed") << unread << int(MessageIcon::Warning)
                                          << confirmed + "Nie można sprawdzić modułu: Brak odpowiedzi z modułu!";
}

void OperationTextsTest::verifiedProgramming()
{
    QFETCH(OperationReport::Verification, verification);
    QFETCH(int, icon);
    QFETCH(QString, text);

    // Only the verification varies between rows: the report is always a confirmed, cleared
    // programming, and the title must stay plain.
    OperationReport report = ended(OperationKind::Programming, Outcome::Confirmed, ModuleChange::Cleared);
    report.verification = verification;
    const ClosingMessage message = verifiedProgrammingMessage(report);
    QCOMPARE(message.text, text);
    QCOMPARE(int(message.icon), icon);
    QCOMPARE(message.title, QStringLiteral("Velmaro"));
}

// dateTime accepts other separators, as in 2026-12-13 and 23.59.58. It yields an invalid QDateTime
// for February 30, hour 24, a truncated line or letters in the year.
void OperationTextsTest::clockReading_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QDateTime>("value");

    QTest::newRow("the module's usual line") << "2009/03/05" << "08:04:09" << QDateTime(QDate(2009, 3, 5), QTime(8, 4, 9));
    QTest::newRow("its own separators") << "2026-12-13" << "23.59.58"
                                        << QDateTime(QDate(2026, 12, 13), QTime(23, 59, 58));
    QTest::newRow("no such day") << "2026/02/30" << "08:04:09" << QDateTime();
    QTest::newRow("no such hour") << "2026/02/03" << "24:04:09" << QDateTime();
    QTest::newRow("a short line") << "2009/3" << "2009/3" << QDateTime();
    QTest::newRow("letters") << "20xx/03/05" << "08:04:09" << QDateTime();
}

void OperationTextsTest::clockReading()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QDateTime, value);

    const ModuleClock clock{date, time};
    // Comparing against a default QDateTime checks that an unparseable clock gives an invalid
    // value rather than a guessed one.
    QCOMPARE(clock.dateTime(), value);
    // Shown as the module said it, whether or not it reads as a date.
    QCOMPARE(clockText(clock), "Data: " + date + "   Czas: " + time);
}

// Five kinds must end their question with "Przerwać?". SignalPoll must give an empty string, so
// quitting during it asks nothing.
void OperationTextsTest::everyOperationThatLosesSomethingAsksBeforeQuitting()
{
    for (OperationKind kind : {OperationKind::Programming, OperationKind::Read, OperationKind::SetClock,
                               OperationKind::ReadClock, OperationKind::Pin})
        QVERIFY(quitQuestion(kind).endsWith(QStringLiteral("Przerwać?")));
    QVERIFY(quitQuestion(OperationKind::SignalPoll).isEmpty());
}

void OperationTextsTest::historyNotKeptIsSaidOnlyOfAResultThatStands_data()
{
    QTest::addColumn<OperationReport>("report");
    QTest::addColumn<bool>("said");

    // A confirmed read whose history could not be written is the only row expected to say so. An
    // incomplete read with the same field set, a report holding a kept entry, and a clock read all
    // stay silent.
    OperationReport unwritable = ended(OperationKind::Read, Outcome::Confirmed);
    unwritable.notKept = QStringLiteral("Nie można zapisać historii");
    OperationReport incomplete = ended(OperationKind::Read, Outcome::Incomplete);
    incomplete.notKept = QStringLiteral("Odczyt niepełny");
    OperationReport kept = ended(OperationKind::Programming, Outcome::Confirmed);
    kept.kept = HistoryEntry();

    QTest::newRow("confirmed, the history not written") << unwritable << true;
    QTest::newRow("a read that lost records") << incomplete << false;
    QTest::newRow("kept") << kept << false;
    QTest::newRow("a clock read, never kept") << ended(OperationKind::ReadClock, Outcome::Confirmed) << false;
}

// The message checks run only for rows where historyNotKept is true. The folder is compared only
// as text inside the expected strings.
void OperationTextsTest::historyNotKeptIsSaidOnlyOfAResultThatStands()
{
    QFETCH(OperationReport, report);
    QFETCH(bool, said);

    QCOMPARE(historyNotKept(report), said);
    if (!said)
        return;
    const QString folder = QStringLiteral("/home/a/.local/share/velmaro/historia");
    QCOMPARE(historyNotKeptMessage(folder), QStringLiteral("Historia nie została zapisana w %1.").arg(folder));
    QCOMPARE(historyNotKeptStatus(report, folder),
             QStringLiteral("Zakończono! Nie można zapisać historii w %1.").arg(folder));
    // A null folder switches to a separate message about a missing home folder.
    QCOMPARE(historyNotKeptMessage(QString()), QStringLiteral("Historia nie została zapisana: brak folderu domowego."));
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(OperationTextsTest)
#include "tst_operation_texts.moc"
