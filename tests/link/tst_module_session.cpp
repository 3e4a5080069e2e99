#include "recording_ui.h"
#include "sample_configuration.h"

#include "config/configuration.h"
#include "config/settings_file.h"
#include "link/module_session.h"
#include "link/records.h"
#include "link/signal_value.h"
#include "support/emulator.h"
#include "support/ports_folder.h"

#include <QtTest>

using namespace velmaro;
using Outcome = ModuleSession::Outcome;
using Commands = QList<QByteArray>;

namespace {

constexpr int Port = 9;
// The watchdog gives up after three 2000 ms intervals.
constexpr int OperationTimeoutMs = 15000;

// The session against velmaro-emu on a private port, with a recording UI.
struct Fixture {
    PortsFolder ports;
    Emulator emulator;
    RecordingUserInterface ui;
    Configuration configuration;
    ModuleSession session{configuration, ui};
    QList<Outcome> outcomes;

    explicit Fixture(const QStringList &emulatorArguments = {}) : emulator(Port, emulatorArguments)
    {
        session.setPortNumber(Port);
        QObject::connect(&session, &ModuleSession::finished, [this](Outcome outcome) { outcomes << outcome; });
    }

    bool start() { return emulator.start(); }

    // Runs an operation to its end and tells how it ended.
    Outcome run(void (ModuleSession::*operation)())
    {
        const qsizetype before = outcomes.size();
        (session.*operation)();
        if (!QTest::qWaitFor([&] { return outcomes.size() > before; }, OperationTimeoutMs))
            return Outcome::Busy;
        return outcomes.last();
    }

    Commands commands()
    {
        emulator.stop();
        return emulator.receivedCommands();
    }
};

} // namespace

class ModuleSessionTest : public QObject {
    Q_OBJECT

private slots:
    void programSendsTheConfigurationInOrder_data();
    void programSendsTheConfigurationInOrder();
    void readBringsBackWhatWasProgrammed();
    void refusedReadLeavesTheConfigurationAlone();
    void cancelledPasswordOpensNothing();
    void secondOperationWhileBusyTouchesNothing();
    void editDuringProgrammingStaysUnsaved();
    void clockIsSetToTheTimeTakenBeforeThePassword();
    void moduleErrorIsNoConfirmation();
    void pinExchangeInheritsThePasswordTimeouts();
    void unterminatedAnswerDoesNotSpoilTheResend();
    void signalPollKeepsThePortOpenUntilAbandoned();
    void abandonEndsAPollAtOnce();
    void unplugEndsCleanlyAndTheSessionStaysUsable();
    void signalValue_data();
    void signalValue();
};

void ModuleSessionTest::programSendsTheConfigurationInOrder_data()
{
    QTest::addColumn<QStringList>("reactionCodes");  // rows 1.. as far as given
    QTest::addColumn<QList<int>>("sentRows");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<int>("lastProgress");

    QTest::newRow("empty table, no new password") << QStringList{} << QList<int>{} << QString() << 79;
    QTest::newRow("rows 3 and 10, new password")
        << QStringList{"0", "0", "3", "0", "0", "0", "0", "0", "0", "1"} << QList<int>{3, 10} << QStringLiteral("9876")
        << 80;
    QTest::newRow("text reactions are sent, numbers not above 0 are not")
        << QStringList{"x", "", "-1", " 0 ", "0.0", "2"} << QList<int>{1, 2, 6} << QString() << 79;
}

void ModuleSessionTest::programSendsTheConfigurationInOrder()
{
    QFETCH(QStringList, reactionCodes);
    QFETCH(QList<int>, sentRows);
    QFETCH(QString, newPassword);
    QFETCH(int, lastProgress);

    Fixture f;
    QVERIFY(f.start());
    fillSample(f.configuration);
    f.configuration.resetReactionTable();
    f.configuration.edit([&](ModuleConfig &values) {
        values.modulePassword = newPassword;
        for (int row = 1; row <= reactionCodes.size(); ++row) {
            values.reaction(row) = {QStringLiteral("21"), reactionCodes[row - 1], QStringLiteral("1"),
                                    QStringLiteral("SMS %1").arg(row)};
        }
    });

    QVERIFY(f.configuration.isModified());
    QCOMPARE(f.run(&ModuleSession::programModule), Outcome::Confirmed);
    QVERIFY(!f.configuration.isModified());
    QCOMPARE(f.ui.messages.last(), QStringLiteral("Velmaro: Moduł potwierdził przyjęcie ustawień"));
    QCOMPARE(f.ui.status, QStringLiteral("Zakończono!"));
    QVERIFY(!f.ui.portIndicator);
    QVERIFY(!f.ui.progressVisible);
    QCOMPARE(f.ui.progressMaximum, 81);
    // 7 after the test times, 9 after the special functions, 72 after the
    // table (every row counts, sent or not), then the subscribers.
    const QList<int> &progress = f.ui.progressValues;
    QCOMPARE(progress.indexOf(7) + 2, progress.indexOf(9));
    QCOMPARE(progress.indexOf(9) + 63, progress.indexOf(72));
    QVERIFY(progress.contains(lastProgress));
    QVERIFY(!progress.contains(lastProgress + 1));
    QVERIFY(f.ui.calls.contains("status Programowanie tabeli reakcji...") == !sentRows.isEmpty());

    QCOMPARE(f.commands(), programmingSequence(f.configuration.values(), sentRows));
}

void ModuleSessionTest::readBringsBackWhatWasProgrammed()
{
    // 30 stray lines come before the records: counted, capped, dropped.
    Fixture f({"--flood", "30"});
    QVERIFY(f.start());
    fillSample(f.configuration);
    QCOMPARE(f.run(&ModuleSession::programModule), Outcome::Confirmed);
    QCOMPARE(f.run(&ModuleSession::sendPin), Outcome::Confirmed);

    RecordingUserInterface readerUi;
    Configuration read;
    ModuleSession reader(read, readerUi);
    reader.setPortNumber(Port);
    QSignalSpy finished(&reader, &ModuleSession::finished);
    reader.readSettings();
    QVERIFY(finished.wait(OperationTimeoutMs));

    QCOMPARE(finished.first().first().value<Outcome>(), Outcome::Confirmed);
    QVERIFY(!read.isModified());
    QCOMPARE(readerUi.messages, QStringList{"Velmaro: Moduł zakończył przesyłanie ustawień"});
    QVERIFY(readerUi.calls.contains("first subscriber"));
    QVERIFY(readerUi.progressValues.contains(72));
    QCOMPARE(*std::max_element(readerUi.progressValues.begin(), readerUi.progressValues.end()), 81);
    QCOMPARE(encodeSettings(read.values()), encodeSettings(f.configuration.values()));
    // A one-digit reaction code read back leaves its grid cell as it was.
    for (int row = 1; row <= ReactionRowCount; ++row) {
        for (int column : {ReactionGrid::EventColumn, ReactionGrid::AddresseeColumn, ReactionGrid::SmsColumn})
            QCOMPARE(read.grid().cell(row, column), f.configuration.grid().cell(row, column));
    }
}

void ModuleSessionTest::refusedReadLeavesTheConfigurationAlone()
{
    Fixture f({"--refuse"});
    QVERIFY(f.start());
    fillSample(f.configuration);
    const QByteArray before = encodeSettings(f.configuration.values());

    QCOMPARE(f.run(&ModuleSession::readSettings), Outcome::Refused);
    QCOMPARE(encodeSettings(f.configuration.values()), before);
    QVERIFY(f.configuration.isModified());
    QCOMPARE(f.ui.messages, QStringList{"Velmaro: Moduł odmawia dostępu!"});
    QCOMPARE(f.ui.status, QStringLiteral("Odmowa dostępu!"));
    QVERIFY(!f.ui.portIndicator);
    QVERIFY(!f.ui.progressVisible);
    QCOMPARE(f.commands(), Commands{"pass 1234"});
}

void ModuleSessionTest::cancelledPasswordOpensNothing()
{
    Fixture f;
    QVERIFY(f.start());
    f.ui.passwordAnswer = RecordingUserInterface::PasswordAnswer::Cancel;

    QCOMPARE(f.run(&ModuleSession::programModule), Outcome::Cancelled);
    QCOMPARE(f.run(&ModuleSession::sendPin), Outcome::Cancelled);
    QCOMPARE(f.ui.calls, (QStringList{"password?", "password?"}));
    QVERIFY(!f.session.isBusy());
    QCOMPARE(f.commands(), Commands{});
}

void ModuleSessionTest::secondOperationWhileBusyTouchesNothing()
{
    Fixture f;
    QVERIFY(f.start());
    f.ui.passwordAnswer = RecordingUserInterface::PasswordAnswer::Hold;
    f.session.readSettings();
    QVERIFY(f.session.isBusy());

    f.session.readModuleClock();
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::Busy});
    QCOMPARE(f.ui.calls, (QStringList{"password?", "status Trwa inna operacja z modułem - poczekaj na jej zakończenie!"}));

    f.ui.heldPassword(QStringLiteral("1234"));
    QTRY_COMPARE_WITH_TIMEOUT(f.outcomes.size(), 2, OperationTimeoutMs);
    QCOMPARE(f.outcomes.last(), Outcome::Confirmed);
    QCOMPARE(f.commands(), (Commands{"pass 1234", "GET"}));
}

void ModuleSessionTest::editDuringProgrammingStaysUnsaved()
{
    Fixture f;
    QVERIFY(f.start());
    f.ui.passwordAnswer = RecordingUserInterface::PasswordAnswer::Hold;
    f.session.programModule();
    f.configuration.editSmsText(1, QStringLiteral("typed while it went out"));

    f.ui.heldPassword(QStringLiteral("1234"));
    QTRY_COMPARE_WITH_TIMEOUT(f.outcomes, QList<Outcome>{Outcome::Confirmed}, OperationTimeoutMs);
    QVERIFY(f.configuration.isModified());
}

void ModuleSessionTest::clockIsSetToTheTimeTakenBeforeThePassword()
{
    Fixture f;
    QVERIFY(f.start());
    f.ui.passwordAnswer = RecordingUserInterface::PasswordAnswer::Hold;
    f.session.setModuleClock(QDateTime(QDate(2009, 3, 5), QTime(8, 4, 9)));
    QTest::qWait(1100);
    f.ui.heldPassword(QStringLiteral("1234"));
    QTRY_COMPARE_WITH_TIMEOUT(f.outcomes, QList<Outcome>{Outcome::Confirmed}, OperationTimeoutMs);
    QCOMPARE(f.ui.messages, QStringList{"Velmaro: Moduł potwierdził przyjęcie ustawień"});

    QCOMPARE(f.run(&ModuleSession::readModuleClock), Outcome::Confirmed);
    QVERIFY2(f.ui.messages.last().startsWith("Velmaro-Zegar RTC modułu: Data: 2009/03/05   Czas: 08:04:"),
             qPrintable(f.ui.messages.last()));
    QCOMPARE(f.ui.passwordPrompts, 1);
    QCOMPARE(f.commands(), (Commands{"pass 1234", "D 2009/3/5 8:4:9", "U"}));
}

void ModuleSessionTest::moduleErrorIsNoConfirmation()
{
    // The second command, the clock, is answered "ERR code = 042" and "OK".
    Fixture f({"--error-at", "2"});
    QVERIFY(f.start());

    QCOMPARE(f.run(&ModuleSession::setModuleClock), Outcome::ModuleError);
    QCOMPARE(f.ui.messages, QStringList{"Velmaro-Error: Moduł zwrócił błąd 042"});
    QCOMPARE(f.ui.status, QStringLiteral("Błąd!"));
    QVERIFY(!f.ui.portIndicator);
    QCOMPARE(f.commands().size(), 2);
}

void ModuleSessionTest::pinExchangeInheritsThePasswordTimeouts()
{
    // One lost answer to the password, two to the PIN: three expiries in all.
    Fixture f({"--lose", "1", "--lose", "3", "--lose", "4"});
    QVERIFY(f.start());

    QCOMPARE(f.run(&ModuleSession::sendPin), Outcome::NoAnswer);
    QCOMPARE(f.ui.messages, QStringList{"Velmaro: Brak odpowiedzi z modułu!"});
    QCOMPARE(f.ui.status, QStringLiteral("Minął czas odpowiedzi z modułu!"));
    QCOMPARE(f.commands(), (Commands{"pass 1234", "pass 1234", "PIN\t????", "PIN\t????"}));
}

void ModuleSessionTest::unterminatedAnswerDoesNotSpoilTheResend()
{
    // The first answer is 300 characters without CR: the resend's answer
    // must not be read as their continuation.
    Fixture f({"--long-line", "300"});
    QVERIFY(f.start());

    QCOMPARE(f.run(&ModuleSession::readModuleClock), Outcome::Confirmed);
    QVERIFY(f.ui.messages.last().startsWith("Velmaro-Zegar RTC modułu: Data: "));
    QCOMPARE(f.commands(), (Commands{"U", "U"}));
}

void ModuleSessionTest::signalPollKeepsThePortOpenUntilAbandoned()
{
    Fixture f({"--signal", "15"});
    QVERIFY(f.start());
    QSignalSpy polled(&f.session, &ModuleSession::signalPolled);

    QCOMPARE(f.run(&ModuleSession::pollSignal), Outcome::Confirmed);
    QCOMPARE(f.run(&ModuleSession::pollSignal), Outcome::Confirmed);
    QCOMPARE(polled.size(), 2);
    QCOMPARE(polled.last().first().toString(), QStringLiteral("15,00"));
    QCOMPARE(f.ui.status, QStringLiteral("Odczyt siły sygnału..."));
    QVERIFY(f.ui.portIndicator);
    QVERIFY(f.ui.messages.isEmpty());

    f.session.abandon();
    QVERIFY(!f.ui.portIndicator);
    QCOMPARE(f.outcomes.size(), 2);
    QCOMPARE(f.commands(), (Commands{"g", "g"}));
}

void ModuleSessionTest::abandonEndsAPollAtOnce()
{
    Fixture f({"--silent"});
    QVERIFY(f.start());
    QSignalSpy polled(&f.session, &ModuleSession::signalPolled);
    f.session.pollSignal();
    QTest::qWait(300);

    f.session.abandon();
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::Abandoned});
    QCOMPARE(polled.size(), 1);
    QCOMPARE(polled.first().first().toString(), QString());
    QVERIFY(!f.session.isBusy());
    QVERIFY(!f.ui.portIndicator);
    QTest::qWait(2500);
    QVERIFY2(f.ui.messages.isEmpty(), "no watchdog may fire after abandoning");
}

void ModuleSessionTest::unplugEndsCleanlyAndTheSessionStaysUsable()
{
    auto f = std::make_unique<Fixture>(QStringList{"--unplug-after", "5"});
    QVERIFY(f->start());

    QCOMPARE(f->run(&ModuleSession::programModule), Outcome::Unplugged);
    QCOMPARE(f->ui.messages, QStringList{"Velmaro: Połączenie z modułem zostało przerwane - port przestał działać!"});
    QVERIFY(!f->ui.portIndicator);
    QVERIFY(!f->ui.progressVisible);
    QVERIFY(!f->session.isBusy());

    Emulator replugged(Port);
    QVERIFY(replugged.start());
    QCOMPARE(f->run(&ModuleSession::readModuleClock), Outcome::Confirmed);
}

void ModuleSessionTest::signalValue_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("shown");

    QTest::newRow("15 of 31") << "15,00" << 31 << "0,483870967741935";
    QTest::newRow("whole") << "31,00" << 31 << "1";
    QTest::newRow("zero") << "00,00" << 31 << "0";
    QTest::newRow("no number") << "" << 31 << "0";
    QTest::newRow("above the scale") << "62" << 31 << "2";
    QTest::newRow("divisor 0") << "15,00" << 0 << "0";
}

void ModuleSessionTest::signalValue()
{
    QFETCH(QString, reply);
    QFETCH(int, scale);
    QFETCH(QString, shown);

    QCOMPARE(formatSignalValue(reply, scale), shown);
}

QTEST_GUILESS_MAIN(ModuleSessionTest)
#include "tst_module_session.moc"
