#include "text_files.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace velmaro {

namespace {

constexpr auto CodePage = "windows-1250";

// One character (or surrogate pair) at a time, so each unmappable one can
// be replaced on its own.
QByteArray toWindows1250ByCharacter(const QString &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QStringEncoder encoder(CodePage);
        const QByteArray character = encoder.encode(QStringView(text).mid(i, length));
        bytes += encoder.hasError() ? QByteArray("?") : character;
        i += length - 1;
    }
    return bytes;
}

} // namespace

QByteArray toWindows1250(const QString &text)
{
    QStringEncoder encoder(CodePage);
    const QByteArray bytes = encoder.encode(text);
    return encoder.hasError() ? toWindows1250ByCharacter(text) : bytes;
}

QString fromWindows1250(const QByteArray &bytes)
{
    QStringDecoder decoder(CodePage);
    return decoder.decode(bytes);
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r')
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start).toString());
    return lines;
}

QByteArray encodeLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return toWindows1250(text);
}

std::optional<QByteArray> readLeadingLines(const QString &path, int lineCount)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr qint64 ChunkSize = 64 * 1024;
    // Far beyond any file of this program: a huge file with few line ends
    // (a log with LF only, a disk image) is not read whole.
    constexpr qsizetype MaximumBytes = 1024 * 1024;
    QByteArray content;
    int lineEnds = 0;
    while (!file.atEnd() && content.size() < MaximumBytes) {
        const QByteArray chunk = file.read(ChunkSize);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return std::nullopt;
        if (chunk.isEmpty())
            break;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            if (chunk[i] == '\r' && ++lineEnds == lineCount)
                return content + chunk.left(i + 1);
        }
        content += chunk;
    }
    return content;
}

bool writeFileAtomically(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    // commit() does not see a failure of its own last flush (a full disk
    // would leave a cut file in place of the old one), so flush first.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush()
        && file.commit();
}

} // namespace velmaro
