#pragma once

#include <QByteArray>
#include <QDateTime>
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
    QString filePath;      // the kept settings file
    HistoryKind kind = HistoryKind::Read;
    QDateTime time;
    QString port;          // the module's port ("COM14"); empty for a replaced file
    QString answer;        // summary of the module's answer
    QString originalPath;  // a replaced file: where it was; discarded settings: their file
};

// The per-user history: every read, every confirmed programming and every
// file a save replaced, each a whole settings file beside a small JSON note.
// A kept file appears whole or not at all; only the newest MaximumEntries
// are kept. The folder and its files are private to the user (0700, 0600). Failing to keep one (full disk, no rights) never touches the
// file or the module operation it came from.
class ModuleHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int MaximumEntries = 1000;

    explicit ModuleHistory(QString folder = defaultFolder(), int maximumEntries = MaximumEntries,
                           QObject *parent = nullptr);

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

    // Newest first.
    QList<HistoryEntry> entries() const;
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

    void dropOldest();

    QString m_folder;
    int m_maximumEntries;
};

// The kind as the history window and the file names show it.
QString historyKindName(HistoryKind kind);
// What an entry notes of the module's answer: the operation's closing
// message and how many lines the module sent.
QString moduleAnswerSummary(const QString &message, int receivedLines);

} // namespace velmaro
