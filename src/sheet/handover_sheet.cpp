/*
 * Builds a module's handover sheet as HTML from the settings sent and the facts of its
 * programming, then paints it page by page to a paged device, a page image or a PDF.
 * handoverSheetDocument turns the HTML into a text document with a small fixed font, and that
 * document is what the three outputs take. layOut sets the paint device and a page height less a
 * footer band. paintPage shifts the painter so that one page's slice of the document lands at the
 * origin, then writes the page count in the footer. Passwords and PINs are masked unless the facts
 * ask for them in clear.
 */
#include "handover_sheet.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include "config/code_tables.h"
#include "config/settings_fields.h"
#include "config/text_files.h"

namespace velmaro {

namespace {

const QString SheetTitle = QStringLiteral("Velmaro mini – karta przekazania");
// A fixed mask: the number of stars tells nothing about the secret.
const QString Masked = QStringLiteral("******** (ukryte)");
const QString DateFormat = QStringLiteral("dd.MM.yyyy HH:mm");
const QString Dash = QStringLiteral("–");
constexpr qreal SheetFontPoints = 8;
constexpr qreal MarginMillimetres = 12;

// Two lines of the default font, measured in the device's own units, are reserved under each page
// for the page footer.
qreal footerHeight(const QTextDocument &sheet, QPaintDevice &device)
{
    return 2 * QFontMetricsF(sheet.defaultFont(), &device).height();
}

// Every value from the settings or the facts goes through this before it enters the HTML.
QString escaped(const QString &text) { return text.toHtmlEscaped(); }

QString cell(const QString &html) { return QStringLiteral("<td>") + html + QStringLiteral("</td>"); }

// Widths in per cent of the table; none lets the columns share it out.
QString headerRow(const QStringList &captions, const QList<int> &widths = {})
{
    QString row = QStringLiteral("<thead><tr>");
    for (qsizetype column = 0; column < captions.size(); ++column) {
        // A column with no entry in widths gets no width attribute and shares what the others
        // leave.
        const QString width = column < widths.size() ? QStringLiteral(" width=\"%1%\"").arg(widths.at(column)) : QString();
        row += QStringLiteral("<th align=\"left\" bgcolor=\"#e8e8e8\"") + width + u'>' + escaped(captions.at(column))
            + QStringLiteral("</th>");
    }
    return row + QStringLiteral("</tr></thead>");
}

QString table(const QString &rows, const QString &attributes = QStringLiteral("width=\"100%\""))
{
    return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"1\" style=\"border-collapse: collapse; "
                          "border-color: #808080\" ")
        + attributes + u'>' + rows + QStringLiteral("</table>");
}

QString heading(const QString &text) { return QStringLiteral("<h3>") + escaped(text) + QStringLiteral("</h3>"); }

// A value the customer keeps to himself: in clear only when asked for.
QString secret(const QString &value, bool showSecrets)
{
    // The mask has a fixed length, whatever the length of the value.
    return showSecrets ? escaped(value) : Masked;
}

QString passwordText(const QString &password, bool showSecrets)
{
    // An empty password is not masked but explained: programming leaves the module's own password
    // in place.
    if (password.isEmpty())
        return QStringLiteral("bez zmiany (moduł zachowuje swoje hasło)");
    return secret(password, showSecrets);
}

QString pinText(const QString &pin, bool showSecrets)
{
    // The placeholder PIN is shown as unknown and not masked, since it hides nothing.
    if (pin == u"????")
        return QStringLiteral("nieznany (%1)").arg(pin);
    return secret(pin, showSecrets);
}

// "+48" alone is the empty form the window starts with.
QString phoneText(const QString &phoneNumber)
{
    const QString trimmed = phoneNumber.trimmed();
    // The test uses the trimmed text, but a real number is printed as it was entered.
    if (trimmed.isEmpty() || trimmed == u"+48")
        return QStringLiteral("<i>brak numeru</i>");
    return escaped(phoneNumber);
}

// "Osiedle Zielone, moduł nr 3, Lipowa 3".
QString seriesText(const SeriesMark &series)
{
    // The series name and label are left out when empty, but the module number is always shown.
    QStringList parts;
    if (!series.series.isEmpty())
        parts << escaped(series.series);
    parts << QStringLiteral("moduł nr %1").arg(series.number);
    if (!series.label.isEmpty())
        parts << escaped(series.label);
    return parts.join(QStringLiteral(", "));
}

QString factsSection(const SheetFacts &facts)
{
    const QString file = facts.fileTitle.isEmpty() ? QStringLiteral("<i>nie zapisano w pliku</i>") : escaped(facts.fileTitle);
    QString verified = QStringLiteral("<b>nie sprawdzono</b>");
    // With a verification time and no differences, the sheet says the module matched. With a time
    // and differences, it says in bold that the module did not match, with the count. With no
    // time, it says the module was not checked.
    if (facts.verifiedAt && facts.differencesFound == 0)
        verified = QStringLiteral("sprawdzono %1 – moduł zawiera dokładnie te ustawienia").arg(facts.verifiedAt->toString(DateFormat));
    else if (facts.verifiedAt)
        verified = QStringLiteral("<b>niezgodny</b> – sprawdzono %1, różnice: %2")
                       .arg(facts.verifiedAt->toString(DateFormat))
                       .arg(facts.differencesFound);
    const auto row = [](const QString &caption, const QString &value) {
        return QStringLiteral("<tr><td><b>") + caption + QStringLiteral("</b></td><td>") + value + QStringLiteral("</td></tr>");
    };
    // The series row appears only for a module programmed in a series.
    const QString series = facts.series ? row(QStringLiteral("Seria:"), seriesText(*facts.series)) : QString();
    return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">")
        + row(QStringLiteral("Data:"), facts.printedAt.toString(DateFormat))
        + row(QStringLiteral("Plik ustawień:"), file)
        + row(QStringLiteral("Port COM:"), QString::number(facts.portNumber)) + series
        + row(QStringLiteral("Sprawdzenie modułu:"), verified) + QStringLiteral("</table>");
}

QString basicSection(const ModuleConfig &values, bool showSecrets)
{
    return heading(QStringLiteral("Ustawienia podstawowe"))
        + table(QStringLiteral("<tr>") + cell(QStringLiteral("Hasło:")) + cell(passwordText(values.modulePassword, showSecrets))
                    + QStringLiteral("</tr><tr>") + cell(QStringLiteral("PIN:")) + cell(pinText(values.simPin, showSecrets))
                    + QStringLiteral("</tr>"),
                QStringLiteral("width=\"60%\""));
}

QString subscribersSection(const ModuleConfig &values)
{
    QString rows = headerRow({QStringLiteral("Abonent"), QStringLiteral("Numer telefonu"), QStringLiteral("CLIP przez [s]"),
                              QStringLiteral("Przerwa [s]"), QStringLiteral("Ilość razy"), QStringLiteral("Sterowanie")});
    // Every subscriber gets a row, including those without a number, which phoneText marks as
    // having none.
    for (int number = 1; number <= SubscriberCount; ++number) {
        const Subscriber &subscriber = values.subscriber(number);
        rows += QStringLiteral("<tr>") + cell(QStringLiteral("Abonent %1").arg(number)) + cell(phoneText(subscriber.phoneNumber))
            + cell(escaped(subscriber.clipSeconds)) + cell(escaped(subscriber.pauseSeconds))
            + cell(escaped(subscriber.repeatCount)) + cell(subscriber.mayControl() ? QStringLiteral("tak") : QStringLiteral("nie"))
            + QStringLiteral("</tr>");
    }
    return heading(QStringLiteral("Abonenci")) + table(rows);
}

// An empty value shows as a dash, so the row's columns stay readable.
QString orDash(const QString &shown) { return shown.isEmpty() ? Dash : escaped(shown); }

QString reactionsSection(const ModuleConfig &values)
{
    QString rows;
    for (int row = 1; row <= ReactionRowCount; ++row) {
        const ReactionEntry &entry = values.reaction(row);
        // The rows programming leaves out are not in the module.
        if (!entry.isSent())
            continue;
        rows += QStringLiteral("<tr>") + cell(QString::number(row)) + cell(orDash(eventShown(entry.eventCode)))
            + cell(orDash(reactionShown(entry.reactionCode))) + cell(orDash(addresseeShown(values, entry.subscriberNo)))
            + cell(escaped(entry.smsText)) + QStringLiteral("</tr>");
    }
    // When no row is sent, a sentence replaces an empty table.
    if (rows.isEmpty())
        return heading(QStringLiteral("Reakcje")) + QStringLiteral("<p>Żadne zdarzenie nie wywołuje reakcji.</p>");
    return heading(QStringLiteral("Reakcje"))
        + table(headerRow({QStringLiteral("Nr"), QStringLiteral("Zdarzenie"), QStringLiteral("Reakcja"),
                           QStringLiteral("CLIP / SMS do"), QStringLiteral("Treść SMS")},
                          {3, 26, 10, 17, 44})
                    + rows,
                QStringLiteral("width=\"100%\" class=\"reactions\""));
}

QString testTimesSection(const ModuleConfig &values)
{
    QStringList captions;
    QString times = QStringLiteral("<tr>");
    for (int slot = 0; slot < TestTimeCount; ++slot) {
        // The slots are captioned by letter from 'A' upward.
        captions << QStringLiteral("[%1]").arg(QChar(u'A' + slot));
        times += cell(escaped(shownTestTime(values.testTimes.at(slot))));
    }
    return heading(QStringLiteral("Czasy testów")) + table(headerRow(captions) + times + QStringLiteral("</tr>"));
}

QString specialFunctionsSection(const SpecialFunctions &special)
{
    const auto row = [](const QString &caption, const QString &value) {
        return QStringLiteral("<tr>") + cell(escaped(caption)) + cell(value) + QStringLiteral("</tr>");
    };
    return heading(QStringLiteral("Funkcje specjalne"))
        + table(row(FieldName::In8Mode, escaped(choice(special.in8Mode, In8ModeList::captions())))
                    + row(FieldName::In5AllDay, yesNo(special.in5AllDay))
                    + row(FieldName::In6AllDay, yesNo(special.in6AllDay))
                    + row(FieldName::In7Delayed, yesNo(special.in7Delayed))
                    + row(FieldName::MaxEventsPerHour, escaped(special.maxEventsPerHour)),
                QStringLiteral("width=\"60%\""));
}

// Lays the sheet out in the device's own units on pages of the printable
// area less a footer line; returns the number of pages.
int layOut(QTextDocument &sheet, QPaintDevice &device, const QSizeF &area)
{
    // With the paint device set, font metrics and page size share the device's units, so the page
    // count matches what paintPage draws.
    sheet.documentLayout()->setPaintDevice(&device);
    sheet.setPageSize(QSizeF(area.width(), area.height() - footerHeight(sheet, device)));
    return sheet.pageCount();
}

// One laid-out page at the painter's origin, its number in the footer.
void paintPage(QTextDocument &sheet, QPainter &painter, const QSizeF &area, int page, int pages)
{
    const qreal height = sheet.pageSize().height();
    painter.save();
    // Shifting up by page times height brings the slice that starts at page times height to the
    // origin; the clip rectangle stops the neighbouring pages from showing.
    painter.translate(0, -page * height);
    sheet.drawContents(&painter, QRectF(0, page * height, area.width(), height));
    // The painter is restored before the footer, so the footer is placed in page coordinates in
    // the band between the page height and the area's bottom.
    painter.restore();
    painter.setFont(sheet.defaultFont());
    painter.drawText(QRectF(0, height, area.width(), area.height() - height), Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("%1 – strona %2 z %3").arg(SheetTitle).arg(page + 1).arg(pages));
}

QString signaturesSection()
{
    return QStringLiteral("<p><br>Przekazał (instalator): ______________________________&nbsp;&nbsp;&nbsp;&nbsp;"
                          "Odebrał (klient): ______________________________</p>");
}

} // namespace

QString handoverSheetHtml(const ModuleConfig &values, const SheetFacts &facts)
{
    return QStringLiteral("<html><body><h2>") + escaped(SheetTitle) + QStringLiteral("</h2>") + factsSection(facts)
        + basicSection(values, facts.showSecrets) + subscribersSection(values) + reactionsSection(values)
        + testTimesSection(values) + specialFunctionsSection(values.special) + signaturesSection()
        + QStringLiteral("</body></html>");
}

std::unique_ptr<QTextDocument> handoverSheetDocument(const ModuleConfig &values, const SheetFacts &facts)
{
    auto sheet = std::make_unique<QTextDocument>();
    QFont font;
    // The first family the system has is used, so the sheet looks alike across systems.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(SheetFontPoints);
    sheet->setDefaultFont(font);
    sheet->setMetaInformation(QTextDocument::DocumentTitle, SheetTitle);
    // 64 rows of the reaction table fit one and a half pages in a smaller face.
    sheet->setDefaultStyleSheet(QStringLiteral("table.reactions td, table.reactions th { font-size: 7.5pt; }"));
    sheet->setHtml(handoverSheetHtml(values, facts));
    return sheet;
}

QPageLayout handoverSheetPageLayout()
{
    // The same layout serves the PDF and the page image, so a preview matches the file.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(MarginMillimetres, MarginMillimetres, MarginMillimetres, MarginMillimetres),
                       QPageLayout::Millimeter);
}

void printHandoverSheet(QTextDocument &sheet, QPagedPaintDevice &device)
{
    // The device's width and height are those of its printable area, in its own units.
    const QSizeF area(device.width(), device.height());
    QPainter painter(&device);
    const int pages = layOut(sheet, device, area);
    for (int page = 0; page < pages; ++page) {
        // Every page except the first starts with newPage; the painter was begun on the first
        // page.
        if (page > 0)
            device.newPage();
        paintPage(sheet, painter, area, page, pages);
    }
}

QImage handoverSheetPageImage(QTextDocument &sheet, int page, int dotsPerInch)
{
    const QPageLayout layout = handoverSheetPageLayout();
    // The image has the full paper size, while the painter is shifted by the margin so the
    // printable area matches the PDF's.
    const QRect paper = layout.fullRectPixels(dotsPerInch);
    const QRect area = layout.paintRectPixels(dotsPerInch);
    QImage image(paper.size(), QImage::Format_RGB32);
    // One inch is 0.0254 m, so 300 dpi gives 11811 dots per metre. Setting this makes font sizes
    // in points come out at the chosen resolution.
    const int dotsPerMetre = qRound(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(area.topLeft());
    // The document is laid out again for the image device on each call, which also changes its
    // page size for any later use.
    const int pages = layOut(sheet, image, area.size());
    paintPage(sheet, painter, area.size(), page, pages);
    return image;
}

FileWrite writeHandoverSheetPdf(QTextDocument &sheet, const QString &path)
{
    QBuffer content;
    // The PDF is built in memory first, so the file on disk is written once and whole.
    content.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&content);
        pdf.setPageLayout(handoverSheetPageLayout());
        pdf.setTitle(SheetTitle);
        pdf.setCreator(QStringLiteral("Velmaro mini"));
        printHandoverSheet(sheet, pdf);
    }
    // The writer's scope has closed, so the buffer holds the finished PDF when it is written to
    // the path.
    return writeFileAtomically(path, content.data());
}

} // namespace velmaro
