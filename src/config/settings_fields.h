#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmaro {

struct ModuleConfig;
struct TestTime;

// The names the window gives the settings, for findings and comparisons:
// "Abonent 3 – Numer telefonu", "Reakcja 12 – Treść SMS".
namespace FieldName {
QString modulePassword();                    // "Hasło"
QString simPin();                            // "PIN"
QString settingsFile();                      // "Plik ustawień": the file as a whole
QString testTime(int slot);                  // "Czasy testów – [A]" for slot 1
QString special(const QString &caption);     // "Funkcje specjalne – " + caption
QString subscriber(int number, const QString &caption);
QString reaction(int row, const QString &caption);

inline const QString PhoneNumber = QStringLiteral("Numer telefonu");
inline const QString ClipSeconds = QStringLiteral("CLIP przez");
inline const QString PauseSeconds = QStringLiteral("Przerwa");
inline const QString RepeatCount = QStringLiteral("Ilość razy");
inline const QString Control = QStringLiteral("Sterowanie");
inline const QString Event = QStringLiteral("Zdarzenie");
inline const QString Reaction = QStringLiteral("Reakcja");
inline const QString Addressee = QStringLiteral("CLIP / SMS do");
inline const QString SmsText = QStringLiteral("Treść SMS");
inline const QString In8Mode = QStringLiteral("Uzbrojenie/rozbrojenie IN8");
inline const QString In5AllDay = QStringLiteral("IN 5 (24 godziny)");
inline const QString In6AllDay = QStringLiteral("IN 6 (24 godziny)");
inline const QString In7Delayed = QStringLiteral("IN 7 - zwłoczna 20s");
inline const QString LoudMode = QStringLiteral("Głośne");
inline const QString Out3Mode = QStringLiteral("OUT 3");
inline const QString Out2Time = QStringLiteral("OUT2 (SYRENA) – czas");
inline const QString Out3Time = QStringLiteral("OUT 3 – czas");
inline const QString MaxEventsPerHour = QStringLiteral("Max. ilość zdarzeń na godz.");
} // namespace FieldName

// Where the setting of a name above is in the window.
struct FieldPlace {
    enum class Area { None, ModulePassword, SimPin, TestTime, Special, Subscriber, Reaction };
    Area area = Area::None;
    int number = 0;   // test time 1..8, subscriber 1..8, reaction row 1..64
    QString caption;  // within a special function, subscriber or row: FieldName::In8Mode, FieldName::SmsText, ...
};
FieldPlace placeOfField(const QString &name);

// One setting under its name, with its value in some form, and the value as
// the module reads it: numbers by their value ("01" is "1"), texts as they are.
struct FieldValue {
    QString field;
    QString value;
    QString compared;
};

// Where two lists of the same fields (same names, same order) differ, by
// their compared values.
struct Difference {
    QString field;
    QString before;
    QString after;
};
QList<Difference> differences(const QList<FieldValue> &before, const QList<FieldValue> &after);

// One value as the window shows it, for the comparisons and the handover sheet.
QString yesNo(int checkValue);                              // "tak", "nie", "szare (2)"
QString choice(int position, const QStringList &captions);  // the caption, or the stored number
QString shownTestTime(const TestTime &test);                // "HH:MM" or "wyłączony"
// Codes as their captions, "" for 0 and the code itself when no caption fits.
QString eventShown(const QString &code);
QString reactionShown(const QString &code);
QString addresseeShown(const ModuleConfig &config, const QString &number);  // subscriberLabel

// Every setting as the window shows it: captions for codes and choices,
// "tak"/"nie" for boxes, times as HH:MM or "wyłączony".
QList<FieldValue> readableFields(const ModuleConfig &config);

} // namespace velmaro
