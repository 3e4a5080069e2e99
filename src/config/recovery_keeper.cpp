#include "recovery_keeper.h"

#include "configuration.h"
#include "recovery_store.h"
#include "settings_file.h"

#include <QDateTime>
#include <algorithm>

namespace velmaro {

RecoveryKeeper::RecoveryKeeper(Configuration &configuration, std::function<QString()> filePath, RecoveryStore &store,
                               QObject *parent)
    : QObject(parent), m_configuration(configuration), m_filePath(std::move(filePath)), m_store(store)
{
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &RecoveryKeeper::keepNow);
    connect(&configuration, &Configuration::changed, this, &RecoveryKeeper::changeSeen);
    connect(&configuration, &Configuration::modifiedChanged, this, &RecoveryKeeper::modifiedChanged);
}

bool RecoveryKeeper::keepNow()
{
    m_quiet.stop();
    m_pending.invalidate();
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
    if (!m_pending.isValid())
        m_pending.start();
    const auto left = LongestWait - std::chrono::milliseconds(m_pending.elapsed());
    m_quiet.start(std::clamp(left, std::chrono::milliseconds(0), QuietTime));
}

void RecoveryKeeper::modifiedChanged(bool modified)
{
    if (modified) {
        changeSeen();
        return;
    }
    m_quiet.stop();
    m_pending.invalidate();
    m_store.clear();
    m_kept.reset();
}

} // namespace velmaro
