#pragma once

#include <QByteArray>
#include <QString>
#include <array>

namespace velmaro {

// "pomoc_mini.txt": line k holds the help text of control group k.
inline constexpr int HelpEntryCount = 26;
using HelpTexts = std::array<QString, HelpEntryCount>;  // entry k at index k-1

// CR LF or a lone CR ends a line, a lone LF does not; everything up to the
// first "=" is dropped; "|" becomes CR LF. Later lines are ignored.
HelpTexts parseHelpTexts(const QByteArray &content);
// A missing or unreadable file gives all texts empty.
HelpTexts readHelpTexts(const QString &path);

} // namespace velmaro
