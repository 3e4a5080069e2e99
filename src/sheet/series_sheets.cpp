/*
 * Turns a series' name, a settings file's title and a module's number and label into PDF file
 * names that common file systems accept, finds a free path for each in a chosen folder, and builds
 * the writer that makes one module's handover sheet there. The writer captures the folder, file
 * title, series name and port by value, so it does not depend on the options it was made from.
 * Each call fills the sheet's facts, picks a free path, lays out the document and writes the PDF,
 * returning the path and any failure text.
 */
#include "series_sheets.h"

#include "handover_sheet.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

namespace velmaro {

namespace {

// Long names and labels are cut, so the whole name stays far below the 255 a file system takes.
constexpr qsizetype MaximumPartLength = 60;

// Trims before cutting to 60 characters, so the limit counts only kept characters; then each
// control character below 0x20 and each of the nine listed characters becomes "_", e.g. "a/b:c"
// gives "a_b_c". A text of only spaces gives an empty part, which callers treat as absent.
QString fileNamePart(const QString &text)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString part = text.trimmed().left(MaximumPartLength);
    for (QChar &character : part) {
        if (character.unicode() < 0x20 || forbidden.contains(character))
            character = u'_';
    }
    return part;
}

// exists() follows links, so a link to nothing reads as absent; checking isSymLink too keeps such
// a name from being reused.
bool isTaken(const QString &path)
{
    const QFileInfo file(path);
    return file.exists() || file.isSymLink();
}

QString freePath(const QDir &folder, const QString &baseName)
{
    QString path = folder.filePath(baseName + QStringLiteral(".pdf"));
    // Numbering starts at 2: with "X.pdf" taken the next try is "X (2).pdf", then "X (3).pdf",
    // until a name nothing holds.
    for (int copy = 2; isTaken(path); ++copy)
        path = folder.filePath(QStringLiteral("%1 (%2).pdf").arg(baseName).arg(copy));
    return path;
}

} // namespace

std::optional<QString> whySheetsFolderUnusable(const QString &folder)
{
    const QFileInfo info(folder);
    // An empty path is reported as missing rather than resolved against the working folder.
    if (folder.isEmpty() || !info.exists())
        return QStringLiteral("nie ma takiego folderu");
    if (!info.isDir())
        return QStringLiteral("to nie jest folder");
    // Tried with a file of its own, as the folder's rights alone may not tell.
    return whyWriteWouldFail(QDir(folder).filePath(QStringLiteral("karta_przekazania.pdf")));
}

QString seriesFileBaseName(const QString &seriesName, const QString &fileTitle)
{
    QString name = fileNamePart(seriesName);
    // completeBaseName keeps all but the last suffix, so "a.b.cfg" gives "a.b".
    if (name.isEmpty())
        name = fileNamePart(QFileInfo(fileTitle).completeBaseName());
    return name.isEmpty() ? QStringLiteral("karta_przekazania") : name;
}

QString seriesSheetBaseName(const QString &seriesName, const QString &fileTitle, int number, const QString &label)
{
    QString name = seriesFileBaseName(seriesName, fileTitle);
    // Pads to three digits, 3 becoming "003"; 1234 stays "1234", as the width is a minimum.
    name += QStringLiteral("-%1").arg(number, 3, 10, QLatin1Char('0'));
    // An empty or all-space label adds no dash.
    if (const QString labelPart = fileNamePart(label); !labelPart.isEmpty())
        name += u'-' + labelPart;
    return name;
}

SeriesSheetWriter seriesSheetWriter(const QString &folder, const QString &fileTitle, const SeriesOptions &options)
{
    return [folder, fileTitle, name = options.name, port = options.port](const SeriesModule &module,
                                                                        const ModuleConfig &sent, bool verified) {
        SheetFacts facts;
        facts.printedAt = QDateTime::currentDateTime();
        facts.portNumber = port;
        facts.fileTitle = fileTitle;
        facts.series = SeriesMark{name, module.number, module.label};
        if (verified)
            facts.verifiedAt = facts.printedAt;
        const QString path = freePath(QDir(folder), seriesSheetBaseName(name, fileTitle, module.number, module.label));
        const std::unique_ptr<QTextDocument> sheet = handoverSheetDocument(sent, facts);
        const FileWrite written = writeHandoverSheetPdf(*sheet, path);
        // An empty message marks success.
        return SheetWritten{path, written ? QString() : writeFailure(path, written.failure)};
    };
}

} // namespace velmaro
