#pragma once

#include <QString>

namespace velmaro {

// A PDF's text as a reader of it gets it (pdftotext): one string with blanks
// and line ends folded, and the number of pages.
struct PdfText {
    QString text;
    int pages = 0;
};

// Ends the suite when pdftotext cannot read the file.
PdfText pdfText(const QString &path);

} // namespace velmaro
