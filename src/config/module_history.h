#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileInfoList>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace velmaro {

class Configuration;

// What put a settings file into the history.
enum class HistoryKind {
    Read,        // the module's settings after a complete read
    Programmed,  // the settings the module confirmed
    Doubtful,    // the settings sent to a module that did not confirm them all, or whose check found doubt
    Replaced,    // a file as it was before a save wrote over it
    Discarded,   // unsaved settings a crashed run left, not taken back at the next start
};

// One kept settings file and what is known about it.
struct HistoryEntry {
    QString filePath;      // the entry's file: its note and the kept settings
    HistoryKind kind = HistoryKind::Read;
    QDateTime time;
    QString port;          // the module's port ("COM14"); empty for a replaced file
    QString answer;        // summary of the module's answer
    // The settings file the entry concerns: the one programmed or checked, the
    // one a read was saved to, a replaced file where it was, discarded
    // settings' file. Empty when there was none (settings never saved).
    QString originalPath;
    QString installer;     // who kept it, as set in "Historia" (or the user's name)
    QString machine;       // the computer it was kept on
    bool shared = false;   // another installation's, from the team folder: read only
    // A module of a programming series: the series' name, the module's number in it and its label.
    QString series;
    int seriesNumber = 0;
    QString label;
};

// What ties the entries kept for one module of a series together.
struct SeriesMark {
    QString series;
    int number = 0;
    QString label;
};

// The per-user history: every read, every confirmed programming and every
// file a save replaced, each one file written whole: a line of JSON (the
// note) and the settings file's bytes after it. Entries of earlier versions,
// a settings file beside its note, still read until packed. Entries are kept for years: only
// a limit by age the user has set removes any. The folder and its files are
// private to the user (0700, 0600). Failing to keep one (full disk, no
// rights) never touches the file or the module operation it came from.
class ModuleHistory : public QObject {
    Q_OBJECT
public:
    explicit ModuleHistory(QString folder = defaultFolder(), QObject *parent = nullptr);

    // "historia" in the program's user data folder (beside a portable copy);
    // empty when the user has no home folder, and then nothing can be kept.
    static QString defaultFolder();
    QString folder() const { return m_folder; }

    // Keeps content as a new entry; nullopt when it could not be written.
    std::optional<HistoryEntry> keep(HistoryKind kind, const QByteArray &content, const QString &port,
                                     const QString &answer, const QDateTime &time = QDateTime::currentDateTime());
    // Unsaved settings of the file at filePath (empty for none) that were
    // given up; nullopt when they could not be kept.
    std::optional<HistoryEntry> keepDiscarded(const QByteArray &content, const QString &filePath, const QDateTime &time);
    // Before replacement is written over the file at path: keeps the file,
    // byte for byte, unless there is none or it holds replacement already.
    struct Backup {
        bool safe = false;                 // nothing of the old file can be lost
        std::optional<HistoryEntry> kept;  // the copy, if one was needed
    };
    Backup keepBeforeReplacing(const QString &path, const QByteArray &replacement,
                               const QDateTime &time = QDateTime::currentDateTime());

    // Entries kept from now on carry the mark; nullopt ends it.
    void setSeriesMark(std::optional<SeriesMark> mark) { m_seriesMark = std::move(mark); }
    // The settings file that module operations kept from now on concern
    // (empty: none, the settings were never saved).
    void setSettingsFile(const QString &path);
    // Who and where entries kept from now on are noted as kept by.
    QString installer() const { return m_installer; }
    void setInstaller(const QString &name) { m_installer = name; }
    QString machine() const { return m_machine; }
    void setMachine(const QString &name) { m_machine = name; }

    // The user's limit by age in days, kept in the folder for the window and
    // velmaro-cli alike; nullopt: nothing is removed for its age (the default).
    std::optional<int> ageLimitDays() const;
    // Sets the limit and removes the entries older than it now; false when
    // it could not be saved (then nothing is removed).
    bool setAgeLimitDays(std::optional<int> days, const QDateTime &now = QDateTime::currentDateTime());
    // How many entries a limit of days would remove now.
    int olderThan(int days, const QDateTime &now = QDateTime::currentDateTime()) const;

    // Newest first, every entry file read: HistoryIndex answers faster.
    QList<HistoryEntry> entries() const;
    // The names of the entries' files in the folder, in no order.
    QStringList entryFileNames() const;
    // Makes each entry of an earlier version (a settings file beside its
    // note) one file of this version: the new file written whole first, the
    // pair removed after. Cut short between, the new file stands for the
    // entry and the pair is removed next time. Returns how many are packed.
    int packOldEntries();
    bool remove(const HistoryEntry &entry);
    // Puts a replaced file's kept bytes back where they were; what stands
    // there now is kept first. false when either step fails.
    bool restore(const HistoryEntry &entry);
    // Loads the kept file as "Odczytaj ustawienia" would.
    static bool load(const HistoryEntry &entry, Configuration &config);
    // The kept bytes, exactly.
    static std::optional<QByteArray> content(const HistoryEntry &entry);

signals:
    // An entry was kept or removed.
    void changed();

private:
    std::optional<HistoryEntry> store(HistoryEntry entry, const QByteArray &content);

    // Every entry's file, of this version and earlier ones, in no order.
    QFileInfoList entryFiles() const;
    QList<HistoryEntry> entriesOlderThan(int days, const QDateTime &now) const;
    void dropOlderThan(int days, const QDateTime &now);

    QString m_folder;
    std::optional<SeriesMark> m_seriesMark;
    QString m_settingsFile;
    QString m_installer;
    QString m_machine;
};

// The kind as the history window and the file names show it.
QString historyKindName(HistoryKind kind);
// The installer's name for entries: VELMARO_INSTALLER, else the name set in
// "Historia", else the user's login name.
QString defaultInstallerName();
// The entry as a user chooses it: time, kind, file, series/number/label,
// installer and port, on one line.
QString historyEntryDescription(const HistoryEntry &entry);
// What an entry file (of this version or an earlier one) tells of its entry;
// nullopt when it is no whole entry.
std::optional<HistoryEntry> readHistoryEntryFile(const QString &path);
// What an entry notes of the module's answer: the operation's closing
// message and how many lines the module sent.
QString moduleAnswerSummary(const QString &message, int receivedLines);

} // namespace velmaro
