#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include "config/module_config.h"
#include "config/settings_comparison.h"

namespace velmaro {

// The record lines of a whole settings read: A01..A08, E01..E64, T01..T08, O01.
inline constexpr int SettingsRecordCount = SubscriberCount + ReactionRowCount + TestTimeCount + 1;
// The bar's value when the first test time arrives: the records sent before it.
inline constexpr int RecordsBeforeTestTimes = SubscriberCount + ReactionRowCount;

class Configuration;
struct ModuleConfig;

// Free texts travel as Windows-1250 bytes.
QByteArray encodeWireText(const QString &text);
QString decodeWireText(const QByteArray &bytes);

// Command lines without their CR. A slot, row or number outside its range
// gives an empty line.
QString encodeTestTimeRecord(const ModuleConfig &config, int slot);      // slot 1..8
QString encodeSpecialRecord1(const ModuleConfig &config);
QString encodeSpecialRecord2(const ModuleConfig &config);
QString encodeReactionRecord(const ModuleConfig &config, int row);       // row 1..64
QString encodeSubscriberRecord(const ModuleConfig &config, int number);  // 1..8
QString passwordCommand(const QString &accessPassword);                  // "pass " + pw
QString newPasswordCommand(const QString &modulePassword);               // "Spass " + pw
QString pinCommand(const QString &simPin);                               // "PIN\t" + pin
QString clockCommand(const QDate &date, const QTime &time);              // "D 2009/3/5 8:4:9"
// The module's clock line holds a real date and time: a calendar date in its
// first 10 characters (year, month, day), a time 0-23:0-59:0-59 in its last 8,
// each part in digits with the module's own separators between them.
bool isRealClockLine(const QString &line);

// Record lines received from the module, applied to the configuration and
// its grid. They accept any line; what a field cannot take leaves it as it
// was, and a slot, row or number outside its range changes nothing.
void decodeTestTimeRecord(Configuration &config, int slot, const QString &line);
void decodeSpecialRecord(Configuration &config, const QString &line);
void decodeReactionRecord(Configuration &config, int row, const QString &line);
void decodeSubscriberRecord(Configuration &config, int number, const QString &line);
void decodePinRecord(Configuration &config, const QString &line);
QString moduleErrorCode(const QString &line);  // characters 12..14 (those that exist)

// The settings as a module holds them once programmed and given the PIN:
// every record as it goes out, in the line's code page, read back by the
// rules of a settings read ("O02" comes back inside "O01", a row programming
// skips holds nothing). No read brings the password back: it stays empty.
ModuleConfig heldByModule(const ModuleConfig &settings);
// One side of a comparison, with what a module would hold of it: settings
// (the screen, a file, the history), or what a programming sent.
ComparedSettings settingsSide(const ModuleConfig &settings);
ComparedSettings sentSide(const ModuleConfig &sent);

} // namespace velmaro
