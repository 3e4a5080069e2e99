#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmaro {

// The program's text files and the free texts on the wire use the
// Windows-1250 code page. A character it cannot hold becomes "?". The
// program carries its own table, since Qt without ICU (as built for
// Windows here) has no converter for it.
QByteArray toWindows1250(const QString &text);
QString fromWindows1250(const QByteArray &bytes);
// Whether every character of text has a form in the code page.
bool fitsWindows1250(const QString &text);

// How the bytes of a text file were read.
enum class TextEncoding { Windows1250, Utf8 };
struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Windows1250;
    bool byteOrderMark = false;  // the file began with a UTF-8 mark, which is no part of the text
};
// The program writes Windows-1250, but editors also save "UTF-8" (Notepad
// with a byte-order mark in front). A leading mark is dropped; bytes that
// are valid UTF-8 and hold some above 0x7F read as UTF-8 after a mark, and
// without one only when every character exists in Windows-1250; plain
// ASCII after a mark reads as UTF-8; anything else reads as Windows-1250.
DecodedText decodeTextFile(const QByteArray &bytes);

// Text as the communication trace shows it: "<CR>", "<LF>", "<TAB>", "<XX>"
// in hex for any other control character and for the bytes the code page
// leaves undefined, "<U+XXXX>" for characters that would move or hide text
// around them (direction marks, line separators). Nothing of it can cut a
// message or steer a terminal.
QString visibleText(QStringView text);
// „text”, made visible: how a message quotes a value from a file or the module.
QString quoted(QStringView text);

// One field of a CSV row in UTF-8, quoted when it holds a quote, the
// separator or a line break.
QByteArray csvField(const QString &text, char separator = ',');

// CR LF, a lone CR and a lone LF each end a line, so files edited on any
// system read alike. Text after the last line end is a last line.
QStringList splitLines(QStringView text);
// Each line followed by CR LF, in Windows-1250 (UTF-8 with its mark only where
// the code page's bytes would begin like that mark); a line break inside a
// line is written as a blank.
QByteArray encodeLines(const QStringList &lines);

// Reading stops here, so that a huge file picked by mistake costs little.
inline constexpr qsizetype MaximumTextFileBytes = 1024 * 1024;

// Whether path names something a read cannot wait on forever: a regular
// file (or a link to one), not a pipe, a device or a folder.
bool isRegularFile(const QString &path);

// Why nothing can be read from path, in the user's words ("nie ma takiego
// pliku", "to folder", "brak uprawnień do odczytu"...).
QString whyNotReadable(const QString &path);

// Why path cannot take a written file, in the user's words: it is, or its
// links lead to, a folder, a pipe, a socket or a device. A file written
// there would replace the device or wait for ever on the pipe. nullopt for
// a regular file, a link to one, or a name not taken yet.
std::optional<QString> whyNoFileToWrite(const QString &path);

// "Nie można odczytać pliku PATH: REASON." and the same for a write.
QString readFailure(const QString &path, const QString &reason);
QString writeFailure(const QString &path, const QString &reason);

// The first maximumBytes bytes of a regular file (all of it when shorter);
// nullopt when it is no regular file or cannot be read.
std::optional<QByteArray> readFileStart(const QString &path, qsizetype maximumBytes);

// The bytes of the file up to the end of its first lineCount lines (all of
// it when it has fewer, but never much more than MaximumTextFileBytes).
// nullopt when it is no regular file or cannot be opened or read.
std::optional<QByteArray> readLeadingLines(const QString &path, int lineCount);

// How a write ended; true when the file was written.
struct FileWrite {
    QString failure;  // why not, in the user's words; empty when written
    explicit operator bool() const { return failure.isEmpty(); }
};
// Whether writeFileAtomically could write path now, tried without leaving
// anything behind: why not, or nullopt.
std::optional<QString> whyWriteWouldFail(const QString &path);
// Replaces the file with content whole or not at all (QSaveFile), a link
// by the file it leads to; refuses at once what whyNoFileToWrite refuses.
// On failure the old file is untouched.
FileWrite writeFileAtomically(const QString &path, const QByteArray &content);

} // namespace velmaro
