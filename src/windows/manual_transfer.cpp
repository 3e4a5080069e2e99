/*
 * Finds the manual-download factory. It first searches the statically linked plugin instances,
 * then loads the module file from the program's folder and then from a module folder relative to
 * it. The first that casts to the interface wins.
 */
#include "manual_transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

namespace velmaro {

ManualTransferFactory *manualTransferFactory()
{
    // Linked in when Qt itself is static (and in the tests).
    const QObjectList linked = QPluginLoader::staticInstances();
    for (QObject *instance : linked) {
        if (auto *factory = qobject_cast<ManualTransferFactory *>(instance))
            return factory;
    }
    const QDir program(QCoreApplication::applicationDirPath());
    const QStringList folders{program.path(), program.filePath(QStringLiteral(VELMARO_MODULES_FROM_PROGRAM))};
    for (const QString &folder : folders) {
        // No suffix is given, so QPluginLoader tries the platform's own library suffixes.
        QPluginLoader module(QDir(folder).filePath(QStringLiteral("velmaro_manual_download")));
        if (auto *factory = qobject_cast<ManualTransferFactory *>(module.instance()))
            return factory;
    }
    return nullptr;
}

} // namespace velmaro
