#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

#include "recovery_store.h"

namespace velmaro {

class Configuration;
class LinkClock;
class LinkTimer;

// Keeps a recovery copy of the settings for as long as they differ from what
// was last loaded, saved, read or programmed, and no longer. Typing does not
// write on every key: the copy follows a second after the last change, and
// never more than two seconds after the first one it has not written yet.
class RecoveryKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds QuietTime{1000};
    static constexpr std::chrono::milliseconds LongestWait{2000};

    // filePath: the settings file the values belong to, empty for none.
    // clock: the steady clock in the program, one moved by hand in tests.
    RecoveryKeeper(Configuration &configuration, std::function<QString()> filePath, RecoveryStore &store,
                   LinkClock &clock, QObject *parent = nullptr);

    // Writes the copy at once (settings just restored from one); false when
    // there was nothing to keep or it could not be written.
    bool keepNow();

signals:
    void copyWritten();

private:
    void changeSeen();
    void modifiedChanged(bool modified);

    Configuration &m_configuration;
    std::function<QString()> m_filePath;
    RecoveryStore &m_store;
    LinkClock &m_clock;
    LinkTimer *m_quiet;
    // When the first change not yet in the copy came.
    std::optional<qint64> m_pendingSinceNs;
    std::optional<RecoveryCopy> m_kept;
};

} // namespace velmaro
