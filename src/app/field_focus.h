#pragma once

class QString;
class QWidget;

namespace velmaro {

// Shows the setting named as a finding names it ("Abonent 3 – Numer
// telefonu", "Reakcja 12 – Treść SMS") in the main window: the subscriber's
// tab or the reaction row chosen, the field focused. A name without a place
// (the file as a whole) changes nothing.
void goToField(QWidget &window, const QString &fieldName);

} // namespace velmaro
