/*
 * Decides whether settings may go to the module. A control character in the module password or SIM
 * PIN, or an error about the settings file itself, forbids it. Any error, or any finding about the
 * module password, needs the installer to insist. Otherwise the default verdict is free, with an
 * empty reason.
 */
#include "programming_policy.h"

#include "module_config.h"
#include "secrets.h"
#include "settings_fields.h"

#include <algorithm>

namespace velmaro {

namespace {

using Permission = ProgrammingVerdict::Permission;

bool isErrorAbout(const Finding &finding, const QString &field)
{
    return finding.severity == Finding::Severity::Error && finding.field == field;
}

} // namespace

ProgrammingVerdict judgeProgramming(const ModuleConfig &settings, const QList<Finding> &findings)
{
    // The secrets first: their bytes also make the file look like no settings file.
    if (hasControlCharacter(settings.modulePassword))
        return {Permission::Never, QStringLiteral("Nowe hasło modułu zawiera znak sterujący: nie dałoby się go potem wpisać")};
    if (hasControlCharacter(settings.simPin))
        return {Permission::Never, QStringLiteral("PIN zawiera znak sterujący: karta SIM nie dostałaby go takim, jak wpisano")};
    // Only an error about the settings file forbids programming; a warning about it falls through
    // to the checks below.
    const auto aboutFile = [](const Finding &finding) { return isErrorAbout(finding, FieldName::settingsFile()); };
    if (std::any_of(findings.begin(), findings.end(), aboutFile))
        return {Permission::Never, QStringLiteral("To nie jest plik ustawień")};
    // Any severity counts here, so even a warning about the new password makes the installer
    // insist.
    const auto aboutPassword = [](const Finding &finding) { return finding.field == FieldName::modulePassword(); };
    if (hasErrors(findings) || std::any_of(findings.begin(), findings.end(), aboutPassword))
        return {Permission::Insisted, QString()};
    return {};
}

} // namespace velmaro
