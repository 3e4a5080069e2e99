#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "recovery_store.h"

namespace velmaro {

class Configuration;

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
    RecoveryKeeper(Configuration &configuration, std::function<QString()> filePath, RecoveryStore &store,
                   QObject *parent = nullptr);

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
    QTimer m_quiet;
    // Runs from the first change not yet in the copy.
    QElapsedTimer m_pending;
    std::optional<RecoveryCopy> m_kept;
};

} // namespace velmaro
