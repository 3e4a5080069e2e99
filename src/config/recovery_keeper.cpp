/*
 * Turns configuration changes into recovery copies without writing on every keystroke. Each change
 * seen while the settings are modified restarts a timer, capped so that it fires no later than
 * LongestWait after the first unwritten change. On expiry, keepNow encodes the values and hands
 * them to the store. When the settings stop being modified, the timer stops and the store's copy
 * is cleared.
 */
#include "recovery_keeper.h"

#include "configuration.h"
#include "recovery_store.h"
#include "settings_file.h"

#include "clock/link_clock.h"

#include <QDateTime>
#include <algorithm>

namespace velmaro {

RecoveryKeeper::RecoveryKeeper(Configuration &configuration, std::function<QString()> filePath, RecoveryStore &store,
                               LinkClock &clock, QObject *parent)
    : QObject(parent), m_configuration(configuration), m_filePath(std::move(filePath)), m_store(store),
      m_clock(clock), m_quiet(clock.createTimer(this))
{
    connect(m_quiet, &LinkTimer::expired, this, &RecoveryKeeper::keepNow);
    connect(&configuration, &Configuration::changed, this, &RecoveryKeeper::changeSeen);
    connect(&configuration, &Configuration::modifiedChanged, this, &RecoveryKeeper::modifiedChanged);
}

bool RecoveryKeeper::keepNow()
{
    m_quiet->stop();
    // Clearing the start time lets the next change begin a fresh two-second window.
    m_pendingSinceNs.reset();
    if (!m_configuration.isModified())
        return false;
    RecoveryCopy copy{encodeSettings(m_configuration.values()), m_filePath(), QDateTime::currentDateTime(), QString()};
    // A change that changed nothing (a tab shown) costs no write.
    if (m_kept && m_kept->settings == copy.settings && m_kept->filePath == copy.filePath)
        return true;
    if (!m_store.keep(copy))
        return false;
    m_kept = std::move(copy);
    emit copyWritten();
    return true;
}

void RecoveryKeeper::changeSeen()
{
    if (!m_configuration.isModified())
        return;
    const qint64 nowNs = m_clock.nowNs();
    if (!m_pendingSinceNs)
        m_pendingSinceNs = nowNs;
    // Example: a first change at 0 ms and another at 1500 ms leave 500 ms, below QuietTime, so the
    // copy follows at 2000 ms. A change at 200 ms leaves 1800 ms, and the 1000 ms QuietTime wins.
    const auto left = LongestWait - std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::nanoseconds(nowNs - *m_pendingSinceNs));
    m_quiet->start(int(std::clamp(left, std::chrono::milliseconds(0), QuietTime).count()));
}

void RecoveryKeeper::modifiedChanged(bool modified)
{
    if (modified) {
        changeSeen();
        return;
    }
    m_quiet->stop();
    m_pendingSinceNs.reset();
    m_store.clear();
    m_kept.reset();
}

} // namespace velmaro
