#include "qt_texts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace velmaro {

bool installQtPolishTexts(QCoreApplication &application)
{
    // Kinds of file in the file dialogs and Qt's other locale-bound words.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    auto *translator = new QTranslator(&application);
    if (translator->load(QStringLiteral(":/translations/qtbase_pl.qm")) && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

} // namespace velmaro
