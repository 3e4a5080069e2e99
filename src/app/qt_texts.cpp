#include "qt_texts.h"

#include <QCoreApplication>
#include <QTranslator>

namespace velmaro {

bool installQtPolishTexts(QCoreApplication &application)
{
    auto *translator = new QTranslator(&application);
    if (translator->load(QStringLiteral(":/translations/qtbase_pl.qm")) && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

} // namespace velmaro
