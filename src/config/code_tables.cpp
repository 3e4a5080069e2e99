/*
 * Holds the fixed tables of module event codes, reaction codes and IN8 modes with their Polish
 * captions, and answers lookups in both directions. Event codes sit in a constexpr array of 26
 * slots, and captions sit in a function-local static array of 27 that is built on first use.
 * Lookups by position go through at(), which throws std::out_of_range past the end. Lookups by
 * code compare the given double against each int code, so a number with a fraction never matches.
 */
#include "code_tables.h"

#include "values.h"

#include <array>
#include <cmath>

namespace velmaro {

namespace {

// Activation of input n is 20 + n, its return n; 61/62 arm and disarm by IN8;
// 41..48 are the test times A..H. The two trailing slots hold code 0.
constexpr std::array<int, EventList::CodeSlots> eventCodes{
    61, 62, 21, 22, 23, 24, 25, 26, 27, 1, 2, 3, 4, 5, 6, 7, 41, 42, 43, 44, 45, 46, 47, 48, 0, 0};

// A function-local static, so the QStrings are built once, on the first call. Slot 26 has no code
// slot beside it, so only captionAt can reach it, and it returns "".
const std::array<QString, EventList::CodeSlots + 1> &eventCaptions()
{
    static const std::array<QString, EventList::CodeSlots + 1> captions{
        QStringLiteral("Uzbrojenie -IN8"),
        QStringLiteral("Rozbrojenie -IN8"),
        QStringLiteral("Pobudzenie Wej 1-podanie masy"),
        QStringLiteral("Pobudzenie Wej 2-podanie masy"),
        QStringLiteral("Pobudzenie Wej 3-podanie masy"),
        QStringLiteral("Pobudzenie Wej 4-podanie masy"),
        QStringLiteral("Pobudzenie Wej 5-zanik nap. 230V"),
        QStringLiteral("Pobudzenie Wej 6-podanie masy"),
        QStringLiteral("Pobudzenie Wej 7-podanie masy"),
        QStringLiteral("Powrót Wej 1-zanik masy"),
        QStringLiteral("Powrót Wej 2-zanik masy"),
        QStringLiteral("Powrót Wej 3-zanik masy"),
        QStringLiteral("Powrót Wej 4-zanik masy"),
        QStringLiteral("Powrót Wej 5-podanie nap. 230V"),
        QStringLiteral("Powrót Wej 6-zanik masy"),
        QStringLiteral("Powrót Wej 7-zanik masy"),
        QStringLiteral("Test o godz. A"),
        QStringLiteral("Test o godz. B"),
        QStringLiteral("Test o godz. C"),
        QStringLiteral("Test o godz. D"),
        QStringLiteral("Test o godz. E"),
        QStringLiteral("Test o godz. F"),
        QStringLiteral("Test o godz. G"),
        QStringLiteral("Test o godz. H"),
        QString(), QString(), QString()};
    return captions;
}

const QStringList &reactionCaptions()
{
    static const QStringList captions{QStringLiteral("BRAK"), QStringLiteral("SMS"), QStringLiteral("CLIP"),
                                      QStringLiteral("SMS+CLIP"), QStringLiteral("CLIP+SMS")};
    return captions;
}

} // namespace

// Positions 24 and 25 give code 0. Position 26 and beyond throws, because the code array has only
// 26 slots.
int EventList::codeAt(int position) { return eventCodes.at(position); }

QString EventList::captionAt(int position) { return eventCaptions().at(position); }

QStringList EventList::captions()
{
    // Takes only the first Count (24) captions, leaving the empty trailing slots out of the list.
    return QStringList(eventCaptions().begin(), eventCaptions().begin() + Count);
}

// The scan stops before slot 24, so code 0 finds nothing. For example, 43.0 gives position 18 and
// 43.5 gives nullopt.
std::optional<int> EventList::positionOfCode(double code)
{
    for (int position = 0; position < Count; ++position) {
        if (eventCodes[position] == code)
            return position;
    }
    return std::nullopt;
}

// The loop does not stop at a match, so the last matching slot wins. Code 0 matches slots 24 and
// 25 and yields "", and a code in no slot yields nullopt.
std::optional<QString> EventList::captionInAllSlots(double code)
{
    std::optional<QString> caption;
    for (int slot = 0; slot < CodeSlots; ++slot) {
        if (eventCodes[slot] == code)
            caption = eventCaptions()[slot];
    }
    return caption;
}

QStringList ReactionList::captions() { return reactionCaptions(); }

std::optional<QString> ReactionList::caption(double code)
{
    // The range first: converting a read value outside int's range is undefined.
    if (!(code >= 0 && code <= 7) || code != std::trunc(code))
        return std::nullopt;
    const int index = static_cast<int>(code);
    // Index 3 gives "SMS+CLIP". Indexes 5, 6 and 7 pass the range test but are at or past Count,
    // so they give "" rather than nullopt.
    return index < Count ? reactionCaptions().at(index) : QString();
}

// Only spaces are trimmed, and only for the test against "0". The untrimmed text is what goes to
// leadingNumber. So " 0 " leaves the cell alone, while "00" trims to "00" and reaches caption().
std::optional<QString> ReactionList::cellCaption(const QString &code)
{
    QStringView bare(code);
    while (bare.startsWith(u' '))
        bare = bare.mid(1);
    while (bare.endsWith(u' '))
        bare.chop(1);
    if (bare == u"0")
        return std::nullopt;
    return caption(leadingNumber(code));
}

// Builds a new list on each call, in the same order as the positions 0..2 that checkChoice bounds
// with a count of 3.
QStringList In8ModeList::captions()
{
    return {QStringLiteral("Impulsem masy"), QStringLiteral("Masa"), QStringLiteral("Brak masy")};
}

} // namespace velmaro
