#pragma once

#include <QString>
#include <array>

namespace velmaro {

inline constexpr int SubscriberCount = 8;
inline constexpr int ReactionRowCount = 64;
inline constexpr int TestTimeCount = 8;

// Every value is text exactly as typed, loaded or received; check boxes and
// lists hold their control value (check 0/1/2, list index -1..n-1).
struct Subscriber {
    QString phoneNumber = QStringLiteral("+48");
    QString clipSeconds = QStringLiteral("30");
    QString pauseSeconds = QStringLiteral("30");
    QString repeatCount = QStringLiteral("3");
    QString options = QStringLiteral("00000000");

    // "Sterowanie": only the 8th character of options counts.
    bool mayControl() const { return options.size() >= 8 && options.at(7) == u'1'; }

    friend bool operator==(const Subscriber &, const Subscriber &) = default;
};

struct ReactionEntry {
    QString eventCode = QStringLiteral("0");
    QString reactionCode = QStringLiteral("0");
    QString subscriberNo = QStringLiteral("0");
    QString smsText;

    // Programming sends the row unless its reaction is a number not above 0
    // ("0" is "BRAK", the value of a free row).
    bool isSent() const;

    friend bool operator==(const ReactionEntry &, const ReactionEntry &) = default;
};

struct TestTime {
    int enabled = 0;
    QString time = QStringLiteral("00:00:00");

    friend bool operator==(const TestTime &, const TestTime &) = default;
};

struct SpecialFunctions {
    int in5AllDay = 0;
    int in6AllDay = 0;
    int in7Delayed = 1;
    int loudMode = 0;
    int in8Mode = 0;   // "Impulsem masy", "Masa", "Brak masy"
    int out3Mode = 1;  // "bistabilny", "monostabilny"
    QString out2Time = QStringLiteral("20");
    QString out3Time = QStringLiteral("30");
    QString maxEventsPerHour = QStringLiteral("30");

    friend bool operator==(const SpecialFunctions &, const SpecialFunctions &) = default;
};

struct ModuleConfig {
    QString modulePassword;
    QString simPin = QStringLiteral("????");
    std::array<TestTime, TestTimeCount> testTimes;        // A..H
    SpecialFunctions special;
    std::array<Subscriber, SubscriberCount> subscribers;  // index = number - 1
    std::array<ReactionEntry, ReactionRowCount> reactions; // index = row - 1

    Subscriber &subscriber(int number) { return subscribers.at(number - 1); }
    const Subscriber &subscriber(int number) const { return subscribers.at(number - 1); }
    ReactionEntry &reaction(int row) { return reactions.at(row - 1); }
    const ReactionEntry &reaction(int row) const { return reactions.at(row - 1); }

    friend bool operator==(const ModuleConfig &, const ModuleConfig &) = default;
};

// "Ab" + number + ":" + phone number, as the grid and the addressee list show it.
QString subscriberLabel(int number, const QString &phoneNumber);

} // namespace velmaro
