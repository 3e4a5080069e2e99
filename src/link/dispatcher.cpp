/*
 * Acts on one complete answer held in the link's receive buffer, line by line in arrival order,
 * updating the link's shared communication state, the configuration and the interface. A
 * short-lived Dispatch object carries the pass. It keeps the first verdict that abandons the step,
 * and the distinct record tags seen, which decide whether a settings read counts as whole.
 * Acknowledgements end writes and reads, clock and signal replies are recognised, and refusals and
 * module errors close the port. While an operation is not plain, every line is offered to the
 * record decoders; dispatchReadAnswer pre-scans the buffer to choose which configuration receives
 * the records.
 */
#include "dispatcher.h"

#include "records.h"
#include "serial_link.h"
#include "user_interface.h"

#include "config/configuration.h"

#include <QSet>
#include <optional>

namespace velmaro {

namespace {

// Title of most message boxes here, and the status shown once an operation ends well.
const QString Velmaro = QStringLiteral("Velmaro");
const QString Finished = QStringLiteral("Zakończono!");

// Only the first three characters decide, so any text after "NOK" or "ERR" still counts.
bool isRefusal(const QString &line) { return line.startsWith(u"NOK"); }

bool isModuleError(const QString &line) { return line.startsWith(u"ERR"); }

// Whether a line of the answer in the buffer refuses or reports an error.
bool abandonsStep(const ReceiveBuffer &buffer)
{
    // Scans slots 0 through the write cursor inclusive, the same range run() walks, so this check
    // and the dispatch that follows see the same lines.
    for (int slot = 0; slot <= buffer.writeCursor(); ++slot) {
        const QString line = buffer.line(slot);
        if (isRefusal(line) || isModuleError(line))
            return true;
    }
    return false;
}

// The number of a tag such as "E07": exactly two ASCII digits after the letter.
std::optional<int> tagNumber(const QString &line, QChar letter, int last)
{
    // Lines shorter than three characters or opening with another letter are no tag; characters
    // after the two digits are not checked.
    if (line.size() < 3 || line.at(0) != letter)
        return std::nullopt;
    const QChar tens = line.at(1);
    const QChar units = line.at(2);
    if (tens < u'0' || tens > u'9' || units < u'0' || units > u'9')
        return std::nullopt;
    // For "E07", tens is '0' and units '7', so number is 0 * 10 + 7 = 7; "E00" yields 0 and is
    // turned away by the range check below.
    const int number = (tens.unicode() - u'0') * 10 + (units.unicode() - u'0');
    // Valid numbers run from 1 to last inclusive, so a tag beyond the count of its kind is ignored
    // rather than decoded.
    if (number < 1 || number > last)
        return std::nullopt;
    return number;
}

class Dispatch {
public:
    // state is the link's own CommunicationState, so every change made during the pass is what the
    // link and later code see.
    Dispatch(SerialLink &link, Configuration &configuration, UserInterface &ui)
        : link(link), state(link.state()), configuration(configuration), ui(ui) {}

    AnswerVerdict run()
    {
        ReceiveBuffer &buffer = link.receiveBuffer();
        // The bound is taken once; emptying slots leaves the write cursor in place, so the loop
        // covers exactly the lines present when the pass began.
        const int last = buffer.writeCursor();
        for (int readCursor = 0; readCursor <= last; ++readCursor) {
            handle(buffer.line(readCursor));
            buffer.emptySlot(readCursor);
        }
        return verdict;
    }

private:
    void handle(const QString &line)
    {
        // An "OK" line is never taken for a clock or signal reply; the refusal and error checks
        // below still run for every line.
        if (line.startsWith(u"OK"))
            acknowledge();
        else if (line.startsWith(u"20") && state.operationKind != OperationKind::Plain
                 && state.expectedAnswer == ExpectedAnswer::ClockLine)
            showClock(line);
        else if (state.operationKind == OperationKind::Signal && line.size() == 5)
            keepSignalReply(line);

        if (isRefusal(line))
            refuse();
        if (isModuleError(line))
            reportError(line);
        // Read after acknowledge or showClock may have set the operation to plain, so the closing
        // line and every later line of the same pass skip the decoders.
        if (state.operationKind != OperationKind::Plain)
            route(line);
    }

    void acknowledge()
    {
        // After a refusal or an error in the same answer, a closing "OK" does
        // not turn the abandoned step into a confirmation.
        const bool stepAbandoned = verdict != AnswerVerdict::Completed;
        // Example: with "NOK" then "OK" in one answer, refuse sets the verdict to Refused, so the
        // "OK" ends neither a write nor a read, but still marks the exchange done and the
        // operation plain below.
        if (!stepAbandoned && state.operationKind == OperationKind::Write) {
            endOperation();
            ui.setStatus(Finished);
            ui.showMessage(MessageIcon::Information, Velmaro, QStringLiteral("Moduł potwierdził przyjęcie ustawień"));
        } else if (!stepAbandoned && state.operationKind == OperationKind::Read) {
            endOperation();
            ui.showFirstSubscriber();
            reportReadEnd();
        }
        // These three steps run for every "OK", whether or not the step was abandoned.
        state.exchangeState = ExchangeState::Done;
        link.stopWatchdog();
        state.operationKind = OperationKind::Plain;
    }

    // A read that lost record lines on the way must not pass for a whole one.
    void reportReadEnd()
    {
        // Only an answer expected to carry records is counted. Tags live in a set, so a repeated
        // record counts once and "PIN" is never counted; if three tags never arrived, missing is
        // 3.
        const int missing = state.expectedAnswer == ExpectedAnswer::Records
            ? SettingsRecordCount - int(recordsReceived.size()) : 0;
        if (missing == 0) {
            ui.setStatus(Finished);
            ui.showMessage(MessageIcon::Information, Velmaro, QStringLiteral("Moduł zakończył przesyłanie ustawień"));
            return;
        }
        ui.setStatus(QStringLiteral("Odczyt niepełny!"));
        ui.showMessage(MessageIcon::Warning, Velmaro,
                       QStringLiteral("Moduł zakończył przesyłanie ustawień, ale brakuje %1 z %2 rekordów!")
                           .arg(missing).arg(SettingsRecordCount));
        // Reached only while the verdict was still Completed, since acknowledge skips this call
        // otherwise.
        verdict = AnswerVerdict::Incomplete;
    }

    // Shared ending of a write and a read; the timeout count goes back to zero.
    void endOperation()
    {
        link.stopWatchdog();
        link.closePort();
        ui.setPortIndicator(false);
        hideProgress();
        state.timeoutCount = 0;
        state.exchangeState = ExchangeState::Done;
    }

    void showClock(const QString &line)
    {
        state.exchangeState = ExchangeState::Done;
        state.operationKind = OperationKind::Plain;
        ui.setPortIndicator(false);
        link.stopWatchdog();
        ui.setStatus(Finished);
        link.closePort();
        // The date is the first ten characters of the line and the time its last eight, with
        // nothing checked in between.
        ui.showMessage(MessageIcon::Information, QStringLiteral("Velmaro-Zegar RTC modułu"),
                       QStringLiteral("Data: ") + line.left(10) + QStringLiteral("   Czas: ") + line.right(8));
    }

    void keepSignalReply(const QString &line)
    {
        state.exchangeState = ExchangeState::Done;
        // Stored as it came for whoever reads the state next; the exchange counts as done.
        state.signalReply = line;
    }

    void refuse()
    {
        link.stopWatchdog();
        ui.setStatus(QStringLiteral("Odmowa dostępu!"));
        hideProgress();
        ui.setPortIndicator(false);
        link.closePort();
        ui.showMessage(MessageIcon::Error, Velmaro, QStringLiteral("Moduł odmawia dostępu!"));
        abandonStep(AnswerVerdict::Refused);
    }

    void reportError(const QString &line)
    {
        link.stopWatchdog();
        ui.setStatus(QStringLiteral("Błąd podczas komunikacji!"));
        ui.setStatus(QStringLiteral("Błąd!"));
        ui.showMessage(MessageIcon::Error, QStringLiteral("Velmaro-Error"),
                       QStringLiteral("Moduł zwrócił błąd ") + moduleErrorCode(line));
        hideProgress();
        ui.setPortIndicator(false);
        link.closePort();
        abandonStep(AnswerVerdict::ModuleError);
    }

    void abandonStep(AnswerVerdict reason)
    {
        // Sets the timeout count to the link's limit. Only the first reason in the pass is kept,
        // so "NOK" followed by "ERR" still reports Refused.
        state.timeoutCount = SerialLink::TimeoutLimit;
        if (verdict == AnswerVerdict::Completed)
            verdict = reason;
    }

    void hideProgress()
    {
        ui.setProgressValue(0);
        ui.setProgressVisible(false);
    }

    void route(const QString &line)
    {
        // A line shorter than three characters yields the whole line as its tag, which matches
        // none of the cases below.
        const QStringView tag = QStringView(line).left(3);
        if (tag == u"O01") {
            // "O01" is counted as a record; "PIN" below is decoded but not counted.
            recordsReceived.insert(tag.toString());
            decodeSpecialRecord(configuration, line);
        } else if (tag == u"PIN") {
            decodePinRecord(configuration, line);
        } else if (const auto subscriber = tagNumber(line, u'A', SubscriberCount)) {
            // The first subscriber record marks the exchange done.
            if (*subscriber == 1)
                state.exchangeState = ExchangeState::Done;
            recordsReceived.insert(tag.toString());
            decodeSubscriberRecord(configuration, *subscriber, line);
        } else if (const auto row = tagNumber(line, u'E', ReactionRowCount)) {
            recordsReceived.insert(tag.toString());
            decodeReactionRecord(configuration, *row, line);
        } else if (const auto slot = tagNumber(line, u'T', TestTimeCount)) {
            // The first test-time record moves the progress bar to the count of records that come
            // before the test times.
            if (*slot == 1)
                ui.setProgressValue(RecordsBeforeTestTimes);
            recordsReceived.insert(tag.toString());
            decodeTestTimeRecord(configuration, *slot, line);
        }
    }

    SerialLink &link;
    CommunicationState &state;
    Configuration &configuration;
    UserInterface &ui;
    AnswerVerdict verdict = AnswerVerdict::Completed;
    QSet<QString> recordsReceived;  // tags of the settings' records, each once
};

} // namespace

AnswerVerdict dispatchResponses(SerialLink &link, Configuration &configuration, UserInterface &ui)
{
    // A fresh Dispatch per call, so the verdict starts at Completed and no tag carries over from
    // an earlier answer.
    return Dispatch(link, configuration, ui).run();
}

AnswerVerdict dispatchReadAnswer(SerialLink &link, Configuration &configuration, UserInterface &ui)
{
    // When any line refuses or reports an error, the records go into a throwaway configuration,
    // leaving the caller's settings untouched.
    if (abandonsStep(link.receiveBuffer())) {
        Configuration discarded;
        return dispatchResponses(link, discarded, ui);
    }
    // Defaults come first, so settings whose records never arrive do not keep values from before
    // the read.
    configuration.resetToDefaults();
    return dispatchResponses(link, configuration, ui);
}

} // namespace velmaro
