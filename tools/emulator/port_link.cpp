#include "port_link.h"

#include "line/port_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmaro {

PortLink::~PortLink()
{
    remove();
}

bool PortLink::create(int port, const QString &linkTarget, QString *error)
{
    const QString folder = portsFolder();
    const QString linkPath = folder + QStringLiteral("/com%1").arg(port);
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the ports folder %1").arg(folder);
        return false;
    }
    const QFileInfo existing(linkPath);
    // A link whose device is still there belongs to a running emulator (or a
    // real adapter): taking it over would cut that one off, and stopping this
    // emulator would then remove the link from under it.
    if (existing.isSymLink() && existing.exists()) {
        *error = QStringLiteral("port %1 is in use: %2 leads to %3 (another velmaro-emu?); choose another "
                                "--port, or stop that program")
                     .arg(port)
                     .arg(linkPath, existing.symLinkTarget());
        return false;
    }
    if (existing.isSymLink())
        QFile::remove(linkPath);
    else if (existing.exists()) {
        *error = QStringLiteral("%1 exists and is not a link").arg(linkPath);
        return false;
    }
    if (!QFile::link(linkTarget, linkPath)) {
        *error = QStringLiteral("cannot link %1 to %2").arg(linkPath, linkTarget);
        return false;
    }
    path = linkPath;
    target = linkTarget;
    return true;
}

void PortLink::remove()
{
    if (path.isEmpty())
        return;
    if (QFileInfo(path).symLinkTarget() == target)
        QFile::remove(path);
    path.clear();
}

} // namespace velmaro
