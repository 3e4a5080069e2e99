#pragma once

#include <QString>

namespace velmaro {

// The "comN" link in the ports folder through which the tool finds the emulator.
class PortLink
{
public:
    PortLink() = default;
    PortLink(const PortLink &) = delete;
    PortLink &operator=(const PortLink &) = delete;
    ~PortLink();

    // Replaces a link left behind by an emulator that did not end cleanly;
    // refuses one whose device is still there.
    bool create(int port, const QString &target, QString *error);
    // Removes the link unless another emulator has taken the port over since.
    void remove();

private:
    QString path;
    QString target;
};

} // namespace velmaro
