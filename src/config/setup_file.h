#pragma once

#include <QByteArray>
#include <QString>

#include "text_files.h"

namespace velmaro {

// "setup.txt": the port number, the divisor of the GSM signal reading and
// the address below which the manual is downloaded.
struct SetupValues {
    quint8 portNumber = 0;
    quint8 signalScale = 0;
    QString manualBaseAddress;
};

// Fields end at a comma or at the end of a line; a field in double quotes
// is taken without them and may hold commas. Missing fields keep current;
// so do an empty first field and a number a byte cannot hold.
SetupValues parseSetup(const QByteArray &content, SetupValues current);
// A missing or unreadable file keeps current.
SetupValues readSetupFile(const QString &path, SetupValues current);
// Three lines, CR LF, the address in double quotes.
QByteArray encodeSetup(const SetupValues &values);
// Replaces the file whole or not at all, or says why it cannot.
FileWrite writeSetupFile(const QString &path, const SetupValues &values);

} // namespace velmaro
