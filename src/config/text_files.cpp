#include "text_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <iterator>

namespace velmaro {

namespace {

// Characters of the bytes 0x80 to 0xFF; the five bytes the code page leaves
// free stand for the control characters of the same number, so any byte
// sequence reads and writes back unchanged.
constexpr char16_t UpperHalf[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

constexpr char Unmappable = '?';

char encodeCharacter(char16_t character)
{
    if (character < 0x80)
        return char(character);
    const auto *found = std::find(std::begin(UpperHalf), std::end(UpperHalf), character);
    return found == std::end(UpperHalf) ? Unmappable : char(0x80 + (found - std::begin(UpperHalf)));
}

const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");

// Direction marks, zero-width and separator characters: shown as they are,
// they would reorder, hide or break the text around them.
bool movesText(char32_t code)
{
    constexpr char32_t SoftHyphen = 0xAD;  // a character of the code page, shown as it is
    const auto category = QChar::category(code);
    return (category == QChar::Other_Format && code != SoftHyphen) || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph || category == QChar::Other_Surrogate;
}

} // namespace

QByteArray toWindows1250(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the first plane is one "?", not two.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        bytes += encodeCharacter(text[i].unicode());
    }
    return bytes;
}

bool fitsWindows1250(const QString &text)
{
    return fromWindows1250(toWindows1250(text)) == text;
}

QString fromWindows1250(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = uchar(bytes[i]);
        text[i] = QChar(byte < 0x80 ? char16_t(byte) : UpperHalf[byte - 0x80]);
    }
    return text;
}

DecodedText decodeTextFile(const QByteArray &bytes)
{
    DecodedText decoded;
    decoded.byteOrderMark = bytes.startsWith(Utf8ByteOrderMark);
    const QByteArray body = decoded.byteOrderMark ? bytes.mid(Utf8ByteOrderMark.size()) : bytes;
    const bool beyondAscii = std::any_of(body.begin(), body.end(), [](char byte) { return uchar(byte) >= 0x80; });
    if (beyondAscii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        QString text = utf8.decode(body);
        // Windows-1250 bytes often form valid UTF-8 too ("ÓŁ" is D3 A3, a
        // Cyrillic letter): without the mark, only text the code page could
        // have held is taken for UTF-8.
        if (!utf8.hasError() && (decoded.byteOrderMark || fitsWindows1250(text))) {
            decoded.text = std::move(text);
            decoded.encoding = TextEncoding::Utf8;
            return decoded;
        }
    } else if (decoded.byteOrderMark) {
        decoded.encoding = TextEncoding::Utf8;
    }
    decoded.text = fromWindows1250(body);
    return decoded;
}

QString visibleText(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t code = text[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            shown += text.mid(i, 2);
            ++i;
        } else if (code == u'\r') {
            shown += QStringLiteral("<CR>");
        } else if (code == u'\n') {
            shown += QStringLiteral("<LF>");
        } else if (code == u'\t') {
            shown += QStringLiteral("<TAB>");
        } else if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) {
            // Below the blank, DEL, and the code page's undefined bytes, which
            // decode to the C1 controls of their own value.
            shown += QStringLiteral("<%1>").arg(int(code), 2, 16, QLatin1Char('0')).toUpper();
        } else if (movesText(code)) {
            shown += QStringLiteral("<U+%1>").arg(int(code), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            shown += QChar(code);
        }
    }
    return shown;
}

QString quoted(QStringView text) { return u'„' + visibleText(text) + u'”'; }

QByteArray csvField(const QString &text, char separator)
{
    QString field = text;
    if (field.contains(u'"') || field.contains(QLatin1Char(separator)) || field.contains(u'\n'))
        field = u'"' + field.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return field.toUtf8();
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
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
    for (QString line : lines) {
        // A line break inside a value would move every later line.
        line.replace(u'\r', u' ').replace(u'\n', u' ');
        text += line + QStringLiteral("\r\n");
    }
    const QByteArray bytes = toWindows1250(text);
    // Text that begins "ï»¿" has the bytes of a UTF-8 mark in the code page and
    // would read back as UTF-8: such a file is written as UTF-8 with its mark.
    if (bytes.startsWith(Utf8ByteOrderMark))
        return Utf8ByteOrderMark + fromWindows1250(bytes).toUtf8();
    return bytes;
}

bool isRegularFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

namespace {

const QString NoRegularFile = QStringLiteral("to nie jest zwykły plik (potok, gniazdo albo urządzenie)");

// What the last link of a chain leads to, a name not taken yet included:
// where a write through path lands.
QString linkTarget(const QString &path)
{
    constexpr int MostLinks = 40;  // as the system allows
    QFileInfo file(path);
    for (int n = 0; n < MostLinks && file.isSymbolicLink(); ++n)
        file.setFile(file.symLinkTarget());
    return file.filePath();
}

// The system's reason for the failed call, in the user's words; empty for
// one this program does not word.
QString systemReason(int error)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("brak miejsca na dysku");
    case EROFS:
        return QStringLiteral("nośnik jest tylko do odczytu");
    case EACCES:
    case EPERM:
        return QStringLiteral("brak uprawnień do zapisu");
    case EFBIG:
        return QStringLiteral("plik byłby większy, niż pozwala system");
    case ENAMETOOLONG:
        return QStringLiteral("nazwa jest za długa");
    default:
        return {};
    }
}

// errno: right after the call that failed, where the system gives it.
QString whyNotWritten(const QFileDevice &file, const QString &target, int error)
{
    if (const QString reason = systemReason(error); !reason.isEmpty())
        return reason;
    if (file.error() == QFileDevice::ResourceError)
        return QStringLiteral("brak miejsca na dysku");
    const QFileInfo written(target);
    const QFileInfo folder(written.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("nie ma takiego folderu");
    if (QStorageInfo(folder.absoluteFilePath()).isReadOnly())
        return QStringLiteral("nośnik jest tylko do odczytu");
    if (!folder.isWritable() || (written.exists() && !written.isWritable()))
        return QStringLiteral("brak uprawnień do zapisu");
    return QStringLiteral("błąd systemu (%1)").arg(file.errorString());
}

} // namespace

QString whyNotReadable(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("nie ma takiego pliku");
    if (file.isDir())
        return QStringLiteral("to folder");
    if (!file.isFile())
        return NoRegularFile;
    if (!file.isReadable())
        return QStringLiteral("brak uprawnień do odczytu");
    return QStringLiteral("nie udało się go odczytać");
}

std::optional<QString> whyNoFileToWrite(const QString &path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("to folder");
    if (file.exists() && !file.isFile())
        return NoRegularFile;
    return std::nullopt;
}

QString readFailure(const QString &path, const QString &reason)
{
    return QStringLiteral("Nie można odczytać pliku %1: %2.").arg(QDir::toNativeSeparators(path), reason);
}

QString writeFailure(const QString &path, const QString &reason)
{
    return QStringLiteral("Nie można zapisać pliku %1: %2.").arg(QDir::toNativeSeparators(path), reason);
}

std::optional<QByteArray> readFileStart(const QString &path, qsizetype maximumBytes)
{
    QFile file(path);
    // Opening a pipe waits for a writer; a device may never end.
    if (!isRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.read(maximumBytes);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

std::optional<QByteArray> readLeadingLines(const QString &path, int lineCount)
{
    QFile file(path);
    if (!isRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr qint64 ChunkSize = 64 * 1024;
    // Far beyond any file of this program: a huge file with few line ends
    // (a log with LF only, a disk image) is not read whole.
    constexpr qsizetype MaximumBytes = MaximumTextFileBytes;
    QByteArray content;
    int lineEnds = 0;
    char previous = 0;
    while (!file.atEnd() && content.size() < MaximumBytes) {
        const QByteArray chunk = file.read(ChunkSize);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return std::nullopt;
        if (chunk.isEmpty())
            break;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const bool endsLine = chunk[i] == '\r' || (chunk[i] == '\n' && previous != '\r');
            previous = chunk[i];
            if (endsLine && ++lineEnds == lineCount)
                return content + chunk.left(i + 1);
        }
        content += chunk;
    }
    return content;
}

std::optional<QString> whyWriteWouldFail(const QString &path)
{
    if (const auto refused = whyNoFileToWrite(path))
        return refused;
    QSaveFile probe(linkTarget(path));
    errno = 0;
    if (!probe.open(QIODevice::WriteOnly))
        return whyNotWritten(probe, probe.fileName(), errno);
    probe.cancelWriting();
    return std::nullopt;
}

FileWrite writeFileAtomically(const QString &path, const QByteArray &content)
{
    if (const auto refused = whyNoFileToWrite(path))
        return {*refused};
    // The link stays and the file it leads to is replaced.
    const QString target = linkTarget(path);
    QSaveFile file(target);
    errno = 0;
    // commit() does not see a failure of its own last flush (a full disk
    // would leave a cut file in place of the old one), so flush first.
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush() && file.commit())
        return {};
    return {whyNotWritten(file, target, errno)};
}

} // namespace velmaro
