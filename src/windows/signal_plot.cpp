/*
 * Draws the last ShownSeconds of signal readings on a 0 to 1 scale, the window ending at the
 * newest reading, with dashed numbered lines for marks. paintEvent() draws the frame first; with
 * readings it clips to the plot area plus a line above it and draws marks, then readings, both
 * placed through pointOf(). Readings close enough in time are joined into lines; one joined to
 * neither neighbour becomes a dot.
 */
#include "signal_plot.h"

#include "operations/signal_readings.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace velmaro {

SignalPlot::SignalPlot(const SignalReadings &readings, QWidget *parent) : QWidget(parent), m_readings(readings)
{
    setObjectName(QStringLiteral("signalPlot"));
    setAccessibleName(QStringLiteral("Wykres siły sygnału"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QDateTime SignalPlot::shownFrom() const
{
    // Invalid when there are no readings; paintEvent() then stops after the frame, so pointOf() is
    // never reached with it.
    return m_readings.isEmpty() ? QDateTime() : m_readings.readings().last().time.addSecs(-ShownSeconds);
}

QSize SignalPlot::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Room for some twenty digits across and five lines of text; sizeHint() doubles both.
    return {metrics.horizontalAdvance(QStringLiteral("0000")) * 5, metrics.height() * 5};
}

QSize SignalPlot::sizeHint() const
{
    return {minimumSizeHint().width() * 2, minimumSizeHint().height() * 2};
}

// Room on the left for the scale's "1" and "0", above for the marks' numbers.
QRectF SignalPlot::plotArea() const
{
    const QFontMetrics metrics = fontMetrics();
    const int left = metrics.horizontalAdvance(QStringLiteral("1")) + metrics.averageCharWidth();
    return QRectF(rect()).adjusted(left, metrics.height(), -1, -metrics.height() / 2);
}

QPointF SignalPlot::pointOf(const QDateTime &time, double value) const
{
    const QRectF area = plotArea();
    // The fraction of the shown span: a reading at shownFrom() gives 0, the newest reading 1, one
    // halfway between 0.5.
    const double across = double(shownFrom().msecsTo(time)) / (ShownSeconds * 1000.0);
    // Above the scale stays at the top, as the bar cannot rise out of the window.
    const double up = std::clamp(value, 0.0, 1.0);
    // Screen y grows downward, so 1 is drawn at the top edge and 0 at the bottom.
    return {area.left() + across * area.width(), area.bottom() - up * area.height()};
}

void SignalPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plotArea();
    drawFrame(painter, area);
    if (m_readings.isEmpty())
        return;
    // Reaches one text line above the area so the marks' numbers are not cut off.
    painter.setClipRect(area.adjusted(0, -fontMetrics().height(), 0, 0));
    drawMarks(painter, area);
    drawReadings(painter);
}

void SignalPlot::drawFrame(QPainter &painter, const QRectF &area) const
{
    painter.fillRect(area, palette().base());
    painter.setPen(QPen(palette().mid(), 1, Qt::DotLine));
    // Dotted guide at 0.5.
    painter.drawLine(QPointF(area.left(), area.center().y()), QPointF(area.right(), area.center().y()));
    painter.setPen(QPen(palette().windowText(), 1));
    painter.drawRect(area);
    // Left of the area and half a line taller at each end, so "1" and "0" sit level with the top
    // and bottom edges.
    const QRectF scale(0, area.top() - fontMetrics().height() / 2.0, area.left() - 2, area.height() + fontMetrics().height());
    painter.drawText(scale, Qt::AlignRight | Qt::AlignTop, QStringLiteral("1"));
    painter.drawText(scale, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("0"));
}

void SignalPlot::drawReadings(QPainter &painter) const
{
    // Thick enough to see at a glance, thicker with a larger font.
    const double width = std::max(2.0, fontMetrics().height() / 8.0);
    const QDateTime from = shownFrom();
    QPainterPath line;
    // A reading joined to neither neighbour is drawn as a dot.
    QList<QPointF> lone;
    QDateTime previous;
    bool previousJoined = false;
    for (const SignalReading &reading : m_readings.readings()) {
        if (reading.time < from)
            continue;
        const QPointF point = pointOf(reading.time, reading.value);
        // Joined when no more than JoinedWithinMs after the previous shown reading.
        const bool joined = previous.isValid() && previous.msecsTo(reading.time) <= JoinedWithinMs;
        if (joined) {
            line.lineTo(point);
        } else {
            // On a break the previous reading was joined to neither side: e.g. A, then B long
            // after, then C soon after B gives a dot at A and a line from B to C.
            if (previous.isValid() && !previousJoined)
                lone << line.currentPosition();
            line.moveTo(point);
        }
        previous = reading.time;
        previousJoined = joined;
    }
    // The last reading gets the same check, having no later neighbour.
    if (previous.isValid() && !previousJoined)
        lone << line.currentPosition();
    painter.setPen(QPen(palette().highlight(), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);
    // Twice the line width with round caps, so a lone reading shows as a round dot larger than the
    // line.
    painter.setPen(QPen(palette().highlight(), width * 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawPoints(lone.constData(), int(lone.size()));
}

void SignalPlot::drawMarks(QPainter &painter, const QRectF &area) const
{
    const QDateTime from = shownFrom();
    const QFontMetrics metrics = fontMetrics();
    // Numbers of marks dropped close together would overlap: the later one
    // shows, the list beside the plot names them all.
    QList<std::pair<QRectF, QString>> labels;
    painter.setPen(QPen(palette().text(), 1, Qt::DashLine));
    for (const SignalMark &mark : m_readings.marks()) {
        if (mark.time < from)
            continue;
        const double x = pointOf(mark.time, 0).x();
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        const QString number = QString::number(mark.number);
        const double width = metrics.horizontalAdvance(number);
        // Centred over its line but kept inside the area's width.
        const QRectF label(std::clamp(x - width / 2, area.left(), area.right() - width), area.top() - metrics.height(),
                           width, metrics.height());
        // Drops earlier labels that would come within half a character of this one, so the later
        // mark's number is the one shown.
        while (!labels.isEmpty() && labels.last().first.right() + metrics.averageCharWidth() / 2.0 > label.left())
            labels.removeLast();
        labels.append({label, number});
    }
    painter.setPen(palette().windowText().color());
    for (const auto &[rect, number] : labels)
        painter.drawText(rect, Qt::AlignCenter, number);
}

} // namespace velmaro
