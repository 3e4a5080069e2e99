#pragma once

#include <QDateTime>
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <memory>
#include <optional>

#include "config/module_config.h"
#include "config/module_history.h"
#include "config/text_files.h"

class QPagedPaintDevice;
class QTextDocument;

namespace velmaro {

// What the handover sheet says beside the settings themselves.
struct SheetFacts {
    QDateTime printedAt;
    int portNumber = 0;
    QString fileTitle;                    // the settings file, empty when none
    std::optional<QDateTime> verifiedAt;  // the module was read back after these settings went out
    int differencesFound = 0;             // ... and differed from them in so many fields
    bool showSecrets = false;             // the access password and the PIN in clear
    std::optional<SeriesMark> series;     // the module's place in a series
};

// The sheet for the customer: the settings in words, in Polish. Every value
// from the configuration is escaped, so a typed "<" stays a character.
QString handoverSheetHtml(const ModuleConfig &values, const SheetFacts &facts);

// The one document that printing and the PDF export both lay out on pages.
std::unique_ptr<QTextDocument> handoverSheetDocument(const ModuleConfig &values, const SheetFacts &facts);

// A4 with 12 mm margins: the PDF's pages and the printer's first choice.
QPageLayout handoverSheetPageLayout();

// Lays the sheet out on the device's pages (a printer or a PDF writer), each
// page numbered in its footer.
void printHandoverSheet(QTextDocument &sheet, QPagedPaintDevice &device);

// One page (from 0) as a picture of the A4 sheet, for the manual.
QImage handoverSheetPageImage(QTextDocument &sheet, int page, int dotsPerInch);

// An A4 PDF, replacing the file whole or not at all, or why it cannot.
FileWrite writeHandoverSheetPdf(QTextDocument &sheet, const QString &path);

} // namespace velmaro
