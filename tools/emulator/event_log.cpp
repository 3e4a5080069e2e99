/*
 * Writes the emulator's events as text lines to a file opened once; received and sent bytes share
 * one formatter, and every writer checks first that the file is open.
 */
#include "event_log.h"

namespace velmaro {

bool EventLog::open(const QString &path, QString *error)
{
    // An empty path succeeds with the file left closed, which turns every later write into a
    // no-op.
    if (path.isEmpty())
        return true;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot write the log %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void EventLog::received(qint64 us, char byte)
{
    byteEvent("RX", us, byte);
}

void EventLog::sent(qint64 us, char byte)
{
    byteEvent("TX", us, byte);
}

void EventLog::answered(qint64 startUs, qint64 endUs, const QByteArray &command)
{
    if (file.isOpen())
        file.write("ANSWER " + QByteArray::number(startUs) + ' ' + QByteArray::number(endUs) + ' ' + command + '\n');
}

void EventLog::moduleChanged(qint64 us, const char *change, int number)
{
    if (file.isOpen())
        file.write("MODULE " + QByteArray::number(us) + ' ' + change + ' ' + QByteArray::number(number) + '\n');
}

void EventLog::byteEvent(const char *kind, qint64 us, char byte)
{
    if (file.isOpen())
        file.write(QByteArray(kind) + ' ' + QByteArray::number(us) + ' ' + QByteArray(1, byte).toHex() + '\n');
}

} // namespace velmaro
