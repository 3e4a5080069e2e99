#pragma once

#include <QDateTime>
#include <QWidget>

namespace velmaro {

class SignalReadings;

// The readings of the last minutes as a line, time across and the bar's
// scale upwards (the full outline at the top), with the marks as numbered
// upright lines. Drawn in the palette's colours, so that a high-contrast
// theme and a larger font carry over.
class SignalPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int ShownSeconds = 5 * 60;
    // Readings further apart than this are not joined: the polls between failed.
    static constexpr int JoinedWithinMs = 5000;

    explicit SignalPlot(const SignalReadings &readings, QWidget *parent = nullptr);

    // The span shown: ShownSeconds up to the latest reading.
    QDateTime shownFrom() const;
    // Where a reading of the shown span is drawn, in the widget.
    QPointF pointOf(const QDateTime &time, double value) const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF plotArea() const;
    void drawFrame(QPainter &painter, const QRectF &area) const;
    void drawReadings(QPainter &painter) const;
    void drawMarks(QPainter &painter, const QRectF &area) const;

    const SignalReadings &m_readings;
};

} // namespace velmaro
