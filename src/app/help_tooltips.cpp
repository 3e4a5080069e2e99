/*
 * Turns the entries of the help file into tooltips on the main window's controls. A fixed table
 * maps entry k to the object names in row k - 1; attachHelpTexts converts each text with
 * helpTooltip and sets it on every listed control that belongs to that window itself. helpTooltip
 * keeps CRLF line breaks as <br>, escapes each line, and wraps the result in a fixed-width table
 * only when some line, measured in the tooltip font, is wider than TooltipWidth.
 */
#include "help_tooltips.h"

#include <QFontMetrics>
#include <QStringList>
#include <QToolTip>
#include <QWidget>

namespace velmaro {

namespace {

// Used both to measure each line and as the table width, so the wrap point matches the measuring.
constexpr int TooltipWidth = 240;
// Each tooltip stays up for 20 seconds.
constexpr int TooltipVisibleMs = 20000;

// Entry k of the help file (1-based) goes to the controls in row k - 1.
const std::array<QStringList, HelpEntryCount> &controlsOfEntries()
{
    // Row 5 lists all eight test-time pickers and their eight check boxes, suffixes 0 to 7, so
    // each gets the same text; rows that name an UpDown give the spinner the text of its box.
    static const std::array<QStringList, HelpEntryCount> controls{
        QStringList{QStringLiteral("Text5")},
        {QStringLiteral("Text6")},
        {QStringLiteral("Command2")},
        {QStringLiteral("Command4")},
        {QStringLiteral("DTPicker1_0"), QStringLiteral("DTPicker1_1"), QStringLiteral("DTPicker1_2"),
         QStringLiteral("DTPicker1_3"), QStringLiteral("DTPicker1_4"), QStringLiteral("DTPicker1_5"),
         QStringLiteral("DTPicker1_6"), QStringLiteral("DTPicker1_7"), QStringLiteral("Check6_0"),
         QStringLiteral("Check6_1"), QStringLiteral("Check6_2"), QStringLiteral("Check6_3"), QStringLiteral("Check6_4"),
         QStringLiteral("Check6_5"), QStringLiteral("Check6_6"), QStringLiteral("Check6_7")},
        {QStringLiteral("Combo4")},
        {QStringLiteral("Check3")},
        {QStringLiteral("Check4")},
        {QStringLiteral("Check2")},
        {QStringLiteral("Check1")},
        {QStringLiteral("Combo5")},
        {QStringLiteral("Combo6")},
        {QStringLiteral("Text8"), QStringLiteral("UpDown4")},
        {QStringLiteral("Combo7")},
        {QStringLiteral("Text9"), QStringLiteral("UpDown5")},
        {QStringLiteral("Combo8")},
        {QStringLiteral("Text10"), QStringLiteral("UpDown6")},
        {QStringLiteral("Text1")},
        {QStringLiteral("Text2"), QStringLiteral("UpDown1")},
        {QStringLiteral("Text3"), QStringLiteral("UpDown2")},
        {QStringLiteral("Text4"), QStringLiteral("UpDown3")},
        {QStringLiteral("Check5")},
        {QStringLiteral("Combo1")},
        {QStringLiteral("Combo2")},
        {QStringLiteral("Combo3")},
        {QStringLiteral("Text7")},
    };
    return controls;
}

// Returns the first control with the name whose top-level window is this window, or null.
QWidget *controlOf(QWidget *window, const QString &name)
{
    // Other windows reuse control names; only this window's own count.
    const QList<QWidget *> candidates = window->findChildren<QWidget *>(name);
    // findChildren also reaches dialogs parented to this window; those have their own window() and
    // are passed over.
    for (QWidget *candidate : candidates) {
        if (candidate->window() == window)
            return candidate;
    }
    return nullptr;
}

} // namespace

void attachHelpTexts(QWidget *window, const HelpTexts &texts)
{
    // The table is indexed by entry without a bounds check, so texts must have no more than
    // HelpEntryCount entries.
    for (std::size_t entry = 0; entry < texts.size(); ++entry) {
        // An empty entry becomes a null string, which clears any tooltip the controls had.
        const QString tooltip = texts[entry].isEmpty() ? QString() : helpTooltip(texts[entry]);
        for (const QString &name : controlsOfEntries()[entry]) {
            // A name with no control in this window is skipped without notice.
            if (QWidget *control = controlOf(window, name)) {
                control->setToolTip(tooltip);
                control->setToolTipDuration(TooltipVisibleMs);
            }
        }
    }
}

QString helpTooltip(const QString &text)
{
    // Only CRLF pairs become breaks; a bare LF stays inside its line.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // QToolTip::font() is the font tooltips are drawn in, so the widths match what is shown.
    const QFontMetrics metrics(QToolTip::font());
    const bool tooWide = std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
        return metrics.horizontalAdvance(line) > TooltipWidth;
    });
    QStringList escaped;
    // Each line is escaped before the join, so the added <br> tags are the only markup.
    for (const QString &line : lines)
        escaped.append(line.toHtmlEscaped());
    const QString body = escaped.join(QStringLiteral("<br>"));
    // Rich text wraps only inside a box of fixed width.
    if (tooWide)
        return QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>").arg(TooltipWidth).arg(body);
    // <qt> makes the text rich, so <br> is honoured; without a width, each line keeps its full
    // length.
    return QStringLiteral("<qt>%1</qt>").arg(body);
}

} // namespace velmaro
