#pragma once

#include "module.h"

#include <QSet>

#include <chrono>

namespace velmaro {

// Several modules in turn on one line, as an installer plugs them one after
// another: each comes cleared, stays while the tool works with it and a
// little longer, leaves, and after a pause the next one comes. While no
// module is on the line nothing is answered.
class PlayedSeries
{
public:
    struct Plan
    {
        int count = 0;  // 0: one module that never leaves
        // From the tool closing a port session that gave a password (its
        // last operation with the module) to the module leaving.
        std::chrono::milliseconds stay {2500};
        // From one module leaving to the next one coming.
        std::chrono::milliseconds away {2000};
        QSet<int> refusing;  // the modules, numbered from 1, that refuse every password
    };

    enum class Change { None, Left, Came };

    PlayedSeries(Module &module, Module::Settings settings, Plan plan);

    bool isPlayed() const { return plan.count > 0; }
    // Numbered from 1; 0 while the line is empty.
    int moduleOnLine() const { return present ? number : 0; }
    // The module on the line, or the one that left it last.
    int lastNumber() const { return number; }

    // The module takes a command (only while on the line).
    void commandReceived(const QByteArray &command);
    void sessionClosed(qint64 nowNs);
    // When the next module leaves or comes; -1 when nothing is due.
    qint64 nextChangeNs() const;
    Change advance(qint64 nowNs);

private:
    Module::Settings settingsOf(int moduleNumber) const;

    Module &module;
    Module::Settings settings;
    Plan plan;
    int number = 1;
    bool present = true;
    bool sessionGavePassword = false;
    qint64 changeAtNs = -1;
};

} // namespace velmaro
