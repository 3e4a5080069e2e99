/*
 * Formats what the signal watch prints and turns Enter presses on standard input into signals. The
 * value is drawn as a 20-cell bar in eighths; reading, mark and summary lines all use the shared
 * statistic texts. EnterKeys turns echo off on a terminal when constructed and restores the saved
 * settings when destroyed, listening on standard input through a socket notifier meanwhile.
 */
#include "signal_watch.h"

#include "operations/signal_value.h"

#include <QSocketNotifier>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace velmaro {

namespace {

constexpr int BarCells = 20;

// Eighths of a cell, so that a bar of 20 cells moves in 160 steps.
QString blockBar(double value)
{
    // Index 0 is never used: a remainder of zero eighths adds no partial cell.
    static const QString partial = QStringLiteral(" ▏▎▍▌▋▊▉");
    // Example: 0.53 × 160 = 84.8, rounded to 85, gives 10 full cells and partial.at(5). Values
    // above 1.0 draw a full bar and get "+" after the closing edge.
    const int eighths = qRound(std::clamp(value, 0.0, 1.0) * BarCells * 8);
    QString bar(eighths / 8, u'█');
    if (eighths % 8)
        bar += partial.at(eighths % 8);
    // Padding to BarCells keeps the bar the same width for every value, so the figures after it do
    // not shift.
    return u'▕' + bar.leftJustified(BarCells, u' ') + (value > 1.0 ? QStringLiteral("▏+") : QStringLiteral("▏"));
}

QString spanText(const SignalSpan &span)
{
    // No statistics are shown for a span without readings.
    if (span.count == 0)
        return QStringLiteral("brak odczytów");
    return QStringLiteral("odczytów %1, najniższy %2, średni %3, najwyższy %4")
        .arg(span.count)
        .arg(signalStatisticText(span.lowest), signalStatisticText(span.average), signalStatisticText(span.highest));
}

} // namespace

QString signalWatchLine(double value, const SignalSpan &soFar)
{
    return QStringLiteral("%1 %2 min %3 śr %4 max %5")
        .arg(signalValueText(value).leftJustified(17), blockBar(value), signalStatisticText(soFar.lowest),
             signalStatisticText(soFar.average), signalStatisticText(soFar.highest));
}

QString signalReadingLine(const SignalReading &reading)
{
    return reading.time.toString(Qt::ISODate) + u'\t' + signalValueText(reading.value);
}

QString signalMarkLine(const SignalMark &mark)
{
    return QStringLiteral("Znacznik %1: %2").arg(mark.number).arg(spanText(mark.span));
}

QStringList signalWatchSummary(const SignalReadings &readings)
{
    QStringList lines;
    const QList<SignalMark> marks = readings.marks();
    for (const SignalMark &mark : marks)
        lines << signalMarkLine(mark);
    const SignalSpan rest = readings.afterLastMark();
    // The line after the last mark is added only when marks exist; with none, those readings are
    // already the total.
    if (!marks.isEmpty() && rest.count > 0)
        lines << QStringLiteral("Po znaczniku %1: %2").arg(marks.last().number).arg(spanText(rest));
    lines << QStringLiteral("Razem: %1").arg(spanText(readings.since({})));
    return lines;
}

struct EnterKeys::Terminal {
#ifdef Q_OS_UNIX
    termios settings{};
#endif
};

EnterKeys::EnterKeys(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    termios settings{};
    // Echo is turned off only on a terminal whose settings could be read; the saved copy is what
    // the destructor restores.
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &settings) == 0) {
        m_terminal = new Terminal{settings};
        // Only ECHO is cleared: canonical mode stays, so input still arrives a line at a time
        // after Enter.
        settings.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    }
    // The notifier is set up even when standard input is not a terminal, so newlines from a pipe
    // count as presses too.
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input, &QSocketNotifier::activated, this, &EnterKeys::readInput);
#endif
}

EnterKeys::~EnterKeys()
{
#ifdef Q_OS_UNIX
    if (m_terminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &m_terminal->settings);
#endif
    delete m_terminal;
}

bool EnterKeys::available()
{
#ifdef Q_OS_UNIX
    return true;
#else
    return false;
#endif
}

void EnterKeys::readInput()
{
#ifdef Q_OS_UNIX
    char bytes[256];
    const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
    // At the end of input nothing more can come: stop listening.
    if (count <= 0) {
        // At end of input the descriptor stays readable, so the notifier would keep firing;
        // deleting it ends that.
        qDeleteAll(findChildren<QSocketNotifier *>());
        return;
    }
    for (ssize_t index = 0; index < count; ++index) {
        // Each newline in a read is one press, so several lines read at once give several signals.
        if (bytes[index] == '\n')
            emit pressed();
    }
#endif
}

} // namespace velmaro
