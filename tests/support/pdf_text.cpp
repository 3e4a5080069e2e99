/*
 * Runs pdftotext on the PDF and makes its standard output into folded text and a page count.
 */
#include "pdf_text.h"

#include <QProcess>

namespace velmaro {

PdfText pdfText(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitStatus() != QProcess::NormalExit || pdftotext.exitCode() != 0)
        qFatal("pdftotext failed on %s", qPrintable(path));
    const QString raw = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so counting them gives the pages; simplified()
    // then folds the layout's blanks and line ends into single spaces.
    return {raw.simplified(), int(raw.count(u'\f'))};
}

} // namespace velmaro
