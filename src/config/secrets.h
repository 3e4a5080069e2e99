#pragma once

#include <QString>

namespace velmaro {

// What the module is told in a command of its own: a control character in
// one would end the command early and make the rest a command of its own.
enum class Secret { AccessPassword, NewModulePassword, SimPin };

inline constexpr int ShortestSimPin = 4;
inline constexpr int LongestSimPin = 8;

// As the messages name it: "Hasło dostępu", "Nowe hasło modułu", "PIN".
QString secretName(Secret secret);

// A character below 32, 127, or one of the other control codes.
bool hasControlCharacter(const QString &text);

// Why the text may not go to the module as the secret, in Polish and naming
// it; empty when it may. A PIN is 4 to 8 digits.
QString secretProblem(Secret secret, const QString &text);

// A line pasted or piped in keeps its line end: one trailing CR, LF or CR LF
// is no part of what was meant.
QString withoutPastedLineEnd(QString text);

} // namespace velmaro
