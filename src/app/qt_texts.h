#pragma once

class QCoreApplication;

namespace velmaro {

// Qt's own texts (file dialogs, context menus of text fields, standard
// buttons) in Polish, from the copy built into the program, so they follow
// it wherever it is installed; Polish is also the default locale, whatever
// the system's. False when the program was built without that copy: the
// texts stay English.
bool installQtPolishTexts(QCoreApplication &application);

} // namespace velmaro
