#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>

#include <functional>
#include <optional>
#include <random>

namespace velmaro {

// The Velmaro mini as seen from the cable: answers one command line (CR
// already removed) with the lines it sends back, the closing "OK"/"NOK" last.
// Everything is bytes, as on the wire; texts are never decoded.
class Module
{
public:
    // Wall-clock time of the PC, as a date and time without a zone.
    using Clock = std::function<QDateTime()>;

    struct Settings
    {
        QByteArray password = "1234";
        QByteArray pin;
        int signal = 15;
        // A signal that changes: "g" after "g" answers these readings in
        // turn, from the first again after the last...
        QList<int> signalList;
        // ...or, from signal, a slow random walk (steps of -2..+2 within
        // 0..31) that this seed repeats exactly.
        std::optional<quint32> signalWalkSeed;
        bool refusePasswords = false;
        // Records acknowledged but kept with their last character changed,
        // and records acknowledged but not kept at all (tags such as "E03").
        QList<QByteArray> garbledRecords;
        QList<QByteArray> forgottenRecords;
        // Answered to "U" in place of the clock, as a damaged module would; empty: the clock.
        QByteArray clockLine;
        // A read sends a one-digit reaction code as two digits ("1" as "01").
        bool twoDigitReactions = false;
    };

    static constexpr char unknownCommandCode[] = "001";
    static constexpr char malformedClockCode[] = "002";

    explicit Module(Settings settings, Clock clock = systemClock);

    QList<QByteArray> answer(const QByteArray &command);

    // The tool opened or closed its port: the access password must be given again.
    void endSession();
    // The record lines of a settings read, without the closing "OK".
    QList<QByteArray> settingsLines() const;

    static QDateTime systemClock();
    static QByteArray errorLine(const QByteArray &code);

private:
    QList<QByteArray> answerAuthorised(const QByteArray &command);
    QByteArray record(const QByteArray &tag) const;
    QByteArray clockLine() const;
    QByteArray signalLine();
    int nextSignal();
    bool setClock(const QByteArray &command);

    Settings settings;
    Clock clock;
    QMap<QByteArray, QByteArray> records;
    qint64 clockOffsetSeconds = 0;
    bool authorised = false;
    qsizetype signalPlayed = 0;
    int walkedSignal = 0;
    std::minstd_rand signalWalk;
};

} // namespace velmaro
