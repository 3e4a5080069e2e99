#include "help_texts.h"

#include "text_files.h"

namespace velmaro {

HelpTexts parseHelpTexts(const QByteArray &content)
{
    HelpTexts texts;
    const QStringList lines = splitLines(fromWindows1250(content));
    for (int k = 0; k < HelpEntryCount && k < lines.size(); ++k) {
        // The key before the first "=" only names the control for a reader.
        QString text = lines[k].mid(lines[k].indexOf(u'=') + 1);
        texts[k] = text.replace(u'|', QStringLiteral("\r\n"));
    }
    return texts;
}

HelpTexts readHelpTexts(const QString &path)
{
    const auto content = readLeadingLines(path, HelpEntryCount);
    return content ? parseHelpTexts(*content) : HelpTexts();
}

} // namespace velmaro
