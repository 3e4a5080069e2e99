/*
 * Names the secret fields and checks their text. A control character anywhere rejects any secret,
 * and a SIM PIN must also be ShortestSimPin to LongestSimPin digits. Each problem comes back as a
 * sentence, and an empty string means there is none.
 */
#include "secrets.h"

#include <QRegularExpression>
#include <algorithm>

namespace velmaro {

namespace {

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

} // namespace

QString secretName(Secret secret)
{
    switch (secret) {
    case Secret::AccessPassword:
        return QStringLiteral("Hasło dostępu");
    case Secret::NewModulePassword:
        return QStringLiteral("Nowe hasło modułu");
    case Secret::SimPin:
        // SimPin breaks out of the switch, so the PIN name is also what a value outside the enum
        // gets.
        break;
    }
    return QStringLiteral("PIN");
}

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}

QString secretProblem(Secret secret, const QString &text)
{
    const auto control = std::find_if(text.begin(), text.end(), isControl);
    if (control != text.end())
        return QStringLiteral("%1 zawiera znak sterujący (kod %2) - dozwolone są tylko znaki widoczne i odstęp; "
                              "nic nie wysłano do modułu.")
            .arg(secretName(secret))
            .arg(control->unicode());
    static const QRegularExpression pin(
        QStringLiteral("^[0-9]{%1,%2}$").arg(ShortestSimPin).arg(LongestSimPin));
    if (secret == Secret::SimPin && !pin.match(text).hasMatch())
        return QStringLiteral("PIN musi mieć od %1 do %2 cyfr (0-9) - nic nie wysłano do modułu.")
            .arg(ShortestSimPin)
            .arg(LongestSimPin);
    return QString();
}

// Drops one trailing "\n", then one "\r", so a pasted "1234\r\n" becomes "1234"; only a single
// line end is removed.
QString withoutPastedLineEnd(QString text)
{
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

} // namespace velmaro
