/*
 * Builds the basic-settings frame at fixed twip positions and binds the password and PIN fields to
 * the shared Configuration in both directions. A user's edit writes into the configuration through
 * edit(), and each changed signal redraws both fields from the stored values. The two buttons only
 * pass their clicks on as this frame's own signals.
 */
#include "basic_settings_editor.h"

#include <QLineEdit>
#include <QPushButton>

#include "config/configuration.h"
#include "control_factory.h"
#include "control_values.h"
#include "layout_units.h"

namespace velmaro {

BasicSettingsEditor::BasicSettingsEditor(Configuration &configuration, QWidget *parent)
    : QGroupBox(QStringLiteral("Ustawienia podstawowe"), parent), m_configuration(configuration)
{
    addLabel(this, QStringLiteral("Hasło:"), QPoint(pixels(120), pixels(405)));
    m_modulePassword = addFreeTextField(this, "Text5", twipRect(720, 360, 1335, 315));
    addLabel(this, QStringLiteral("PIN:"), QPoint(pixels(120), pixels(825)));
    m_simPin = addFreeTextField(this, "Text6", twipRect(720, 780, 1335, 315));
    const QPushButton *sendPin = addButton(this, "Command2", QStringLiteral("Prześlij PIN"), twipRect(2160, 765, 1335, 345));
    const QPushButton *readClock =
        addButton(this, "Command4", QStringLiteral("Pobierz czas i datę z modułu"), twipRect(120, 1155, 3375, 345));

    connect(sendPin, &QPushButton::clicked, this, &BasicSettingsEditor::sendPinRequested);
    connect(readClock, &QPushButton::clicked, this, &BasicSettingsEditor::readClockRequested);
    // textEdited fires only for user input, not when refresh() sets the text, so showing a value
    // never writes it back into the configuration.
    connect(m_modulePassword, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_configuration.edit([&](ModuleConfig &values) { values.modulePassword = text; });
    });
    connect(m_simPin, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_configuration.edit([&](ModuleConfig &values) { values.simPin = text; });
    });
    // Any change to the configuration, from this frame or from elsewhere, redraws both fields.
    connect(&m_configuration, &Configuration::changed, this, &BasicSettingsEditor::refresh);
    // The first call fills the fields with the values already stored.
    refresh();
}

void BasicSettingsEditor::refresh()
{
    showText(m_modulePassword, m_configuration.values().modulePassword);
    showText(m_simPin, m_configuration.values().simPin);
}

} // namespace velmaro
