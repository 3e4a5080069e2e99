#pragma once

#include <QDir>
#include <QFileInfo>

namespace velmaro {

// How many descriptors of this process are open on the device.
inline int descriptorsOn(const QString &device)
{
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (descriptor.symLinkTarget() == device)
            ++count;
    }
    return count;
}

} // namespace velmaro
