#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace velmaro {

// A private ports folder for this process: VELMARO_PORTS_DIR points at a
// fresh temporary folder until the object goes, then is put back.
class PortsFolder
{
public:
    PortsFolder();
    ~PortsFolder();
    PortsFolder(const PortsFolder &) = delete;
    PortsFolder &operator=(const PortsFolder &) = delete;

    QString path() const { return folder.path(); }
    // Where the link of port n lies.
    QString linkPath(int port) const;

private:
    QTemporaryDir folder;
    bool hadPrevious;
    QByteArray previous;
};

} // namespace velmaro
