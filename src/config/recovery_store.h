#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLockFile>
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace velmaro {

// Settings not yet saved, as a recovery copy holds them.
struct RecoveryCopy {
    QByteArray settings;  // the whole configuration, as a settings file
    QString filePath;     // the settings file they belong to; empty for none
    QDateTime time;       // when the copy was written
    QString slot;         // whose copy it is; set by the store
};

// Recovery copies of unsaved settings, one per running program, in a folder
// all of them share. Each program takes a slot of its own, locked with its
// process id for as long as it runs, and keeps at most one copy there. A
// copy whose slot no running program holds was left by a run that never
// ended cleanly (killed, crashed, power lost): that one is offered back.
class RecoveryStore {
public:
    // "velmaro/odzyskiwanie" in the per-user data folder; beside a portable copy.
    static QString defaultFolder();

    explicit RecoveryStore(QString folder = defaultFolder());
    // A clean end: the own copy and slot go; claimed copies stay for the next start.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore &) = delete;
    RecoveryStore &operator=(const RecoveryStore &) = delete;

    QString folder() const { return m_folder; }
    // Where this program's own copy is written.
    QString copyFile() const { return copyPath(m_slot); }

    // Replaces this program's copy, whole or not at all; false when it
    // could not be written (no slot, full disk, no rights).
    bool keep(const RecoveryCopy &copy);
    // Nothing is unsaved any more: the copy goes.
    void clear();

    // The newest copy left by a run that did not end cleanly. It stays
    // claimed by this store, so no other program offers it meanwhile, until
    // it is dropped or this store ends; nullopt when there is none.
    std::optional<RecoveryCopy> claimLeftCopy();
    // A claimed copy was restored or put away elsewhere: it goes for good.
    void dropClaimedCopy(const RecoveryCopy &copy);

    // The programs holding a slot now, this one included.
    int runningPrograms() const;

private:
    QString copyPath(const QString &slot) const;
    std::unique_ptr<QLockFile> lockSlot(const QString &slot) const;

    QString m_folder;
    QString m_slot;
    std::unique_ptr<QLockFile> m_lock;
    std::map<QString, std::unique_ptr<QLockFile>> m_claimed;
};

} // namespace velmaro
