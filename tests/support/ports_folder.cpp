/*
 * Points VELMARO_PORTS_DIR at a temporary folder for the object's lifetime, remembering whether
 * and how it was set so that the destructor can restore or unset it.
 */
#include "support/ports_folder.h"

namespace velmaro {

namespace {
const char variable[] = "VELMARO_PORTS_DIR";
}

PortsFolder::PortsFolder()
    : hadPrevious(qEnvironmentVariableIsSet(variable))
    , previous(qgetenv(variable))
{
    qputenv(variable, folder.path().toLocal8Bit());
}

PortsFolder::~PortsFolder()
{
    if (hadPrevious)
        qputenv(variable, previous);
    else
        qunsetenv(variable);
}

QString PortsFolder::linkPath(int port) const
{
    // Port 3, for example, lies at <folder>/com3.
    return folder.filePath(QStringLiteral("com%1").arg(port));
}

} // namespace velmaro
