#pragma once

#include <QList>
#include <QString>

namespace velmaro {

struct ModuleConfig;

// What the check found about one setting: an error stops programming unless
// the installer insists; a warning only tells.
struct Finding {
    enum class Severity { Error, Warning };

    Severity severity;
    QString field;        // in the window's words: "Abonent 3 – Numer telefonu"
    QString explanation;  // short, Polish

    bool operator==(const Finding &other) const = default;
};

// "błąd" / "ostrzeżenie"
QString severityText(Finding::Severity severity);
bool hasErrors(const QList<Finding> &findings);
// "Błędy: 2, ostrzeżenia: 5"
QString findingsCount(const QList<Finding> &findings);
// "błąd: Abonent 3 – Numer telefonu – „abc”: dozwolony jest …"
QString findingLine(const Finding &finding);

// The longest new module password that is surely taken whole.
inline constexpr int LongestModulePassword = 16;
// The most characters of an SMS text that the module keeps.
inline constexpr int LongestSmsText = 56;

// Everything in the configuration that the module would not take as meant,
// in the order of the window: password, test times, special functions,
// subscribers, reaction rows.
QList<Finding> checkConfiguration(const ModuleConfig &config);

// What is wrong with the SIM PIN, if anything: a control character would
// break its command.
QList<Finding> checkSimPin(const QString &pin);

// What is wrong with a module password, if anything: errors for what would
// break its command, warnings for what the module may not take.
QList<Finding> checkModulePassword(const QString &password);

} // namespace velmaro
