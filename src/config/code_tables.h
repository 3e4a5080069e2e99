#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velmaro {

// The 24 events a reaction row can react to, in the order of the event list.
// Held as 26 code slots and 27 caption slots: slots 24 and 25 hold code 0 with
// an empty caption, so a walk over all slots finds "" for code 0 while a
// lookup over the 24 events finds nothing.
namespace EventList {
inline constexpr int Count = 24;
inline constexpr int CodeSlots = 26;

int codeAt(int position);          // position 0..23
QString captionAt(int position);   // position 0..23
QStringList captions();            // the 24 captions in order
// First of the 24 events whose code equals the number; nullopt for none.
std::optional<int> positionOfCode(double code);
// Caption of the last of the 26 slots whose code equals the number.
std::optional<QString> captionInAllSlots(double code);
} // namespace EventList

// Reactions indexed by their code 0..4.
namespace ReactionList {
inline constexpr int Count = 5;

QStringList captions();            // "BRAK", "SMS", "CLIP", "SMS+CLIP", "CLIP+SMS"
// Caption of a code: 0..4 their caption, 5..7 "", anything else nullopt.
std::optional<QString> caption(double code);
// What a reaction cell shows for a code as stored or received: the caption
// of its number, except that a lone "0" (a free row) leaves the cell as it
// is, while "00" shows "BRAK".
std::optional<QString> cellCaption(const QString &code);
} // namespace ReactionList

// How input IN8 arms and disarms, indexed by the list position 0..2.
namespace In8ModeList {
QStringList captions();            // "Impulsem masy", "Masa", "Brak masy"
} // namespace In8ModeList

} // namespace velmaro
