#pragma once

#include <QFile>

namespace velmaro {

// One line per event, each written straight to the file, so that a reader
// sees all of it as soon as the emulator has ended, however it ended:
//   RX <us> <hex>                       a byte received
//   TX <us> <hex>                       a byte written to the line
//   ANSWER <us-start> <us-end> <command> from the command's CR to the last byte of its answer
//   MODULE <us> came|left <n>           a module of a series came onto the line or left it
// Times are microseconds on the monotonic clock since the emulator started.
class EventLog
{
public:
    // Without a path nothing is logged.
    bool open(const QString &path, QString *error);

    void received(qint64 us, char byte);
    void sent(qint64 us, char byte);
    void answered(qint64 startUs, qint64 endUs, const QByteArray &command);
    void moduleChanged(qint64 us, const char *change, int number);

private:
    void byteEvent(const char *kind, qint64 us, char byte);

    QFile file;
};

} // namespace velmaro
