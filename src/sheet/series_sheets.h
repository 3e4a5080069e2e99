#pragma once

#include <QString>
#include <optional>

#include "series/series_run.h"

namespace velmaro {

// Why folder cannot take the sheets of a series, in the user's words
// ("nie ma takiego folderu", "to nie jest folder"...); nullopt when it can.
std::optional<QString> whySheetsFolderUnusable(const QString &folder);

// "Osiedle Zielone": the series' name (else the settings file's, else
// "karta_przekazania") as its files are named, every character a file name
// cannot hold on any system made "_".
QString seriesFileBaseName(const QString &seriesName, const QString &fileTitle);

// "Osiedle Zielone-003-Lipowa 3": the series' name (else the settings
// file's, else "karta_przekazania"), the module's number and its label,
// every character a file name cannot hold on any system made "_".
QString seriesSheetBaseName(const QString &seriesName, const QString &fileTitle, int number, const QString &label);

// Each module's handover sheet as the window exports it (secrets masked),
// naming the series, the module's number and label, into folder as
// "BASE.pdf". A name another file holds gets " (2)", " (3)"... : an earlier
// series' sheet is never overwritten.
SeriesSheetWriter seriesSheetWriter(const QString &folder, const QString &fileTitle, const SeriesOptions &options);

} // namespace velmaro
