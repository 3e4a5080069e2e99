#pragma once

#include "operations/signal_readings.h"

#include <QObject>
#include <QStringList>

namespace velmaro {

// What "velmaro-cli signal --watch" shows.

// The line a terminal redraws in place after each reading: the value, a bar
// of block characters (the outline's full scale at its right end) and the
// lowest, average and highest so far.
QString signalWatchLine(double value, const SignalSpan &soFar);
// A reading as a line of redirected output: ISO time, TAB, value.
QString signalReadingLine(const SignalReading &reading);
// The readings each mark closes, those after the last mark, and all.
QStringList signalWatchSummary(const SignalReadings &readings);
QString signalMarkLine(const SignalMark &mark);

// Enter pressed on a terminal's standard input, each press once, not echoed
// while watched; the terminal is given back as it was.
class EnterKeys : public QObject {
    Q_OBJECT
public:
    explicit EnterKeys(QObject *parent = nullptr);
    ~EnterKeys() override;
    // Whether this system can watch the keys (not Windows' console).
    static bool available();

signals:
    void pressed();

private:
    void readInput();

    struct Terminal;
    Terminal *m_terminal = nullptr;
};

} // namespace velmaro
