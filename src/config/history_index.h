#pragma once

#include "module_history.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace velmaro {

// What a search of the history asks for; every part left empty allows any.
struct HistoryQuery {
    // Anywhere in an entry: a phone number of any subscriber (typed with or
    // without +48 or 0048, blanks, dashes), an SMS text, the file, series,
    // label, installer, port, answer, the time as the list shows it. Letter
    // case and Polish letters aside.
    QString text;
    QString series;  // the whole name of the series, letter case aside
    QDate since;     // from the start of this day
    QDate until;     // to the end of this day
    int limit = -1;  // at most this many (-1: all), newest first
    int offset = 0;  // after skipping this many
};

// A SQLite index of one history folder, in its subfolder "indeks", and of
// the other installations' entries in the team folder: derived, never the
// record. Brought up to the folder when the folder changed since
// (its modification time tells at once), rebuilt from the entry files when
// it is missing, damaged or of another format. One connection per object:
// an index is used by the thread that made it.
class HistoryIndex {
public:
    explicit HistoryIndex(const QString &historyFolder, const QString &teamFolder = {});
    ~HistoryIndex();
    HistoryIndex(const HistoryIndex &) = delete;
    HistoryIndex &operator=(const HistoryIndex &) = delete;

    // Told done and total while entries are indexed; false stops it (the
    // index keeps what it has and goes on from there next time).
    using Progress = std::function<bool(int done, int total)>;
    // Opens the index as it is, made empty when missing or damaged; false
    // when it cannot be used. update() opens it too.
    bool open();
    // Brings the index up to the folder; false when it cannot be used (no
    // SQLite, a folder that cannot be written, or stopped by progress).
    bool update(const Progress &progress = {});
    // Newest first.
    QList<HistoryEntry> find(const HistoryQuery &query) const;
    int count(const HistoryQuery &query) const;

    // An entry just kept: indexed at once when an index is there already.
    static void entryKept(const QString &historyFolder, const HistoryEntry &entry, const QByteArray &content,
                          qint64 folderStampBefore);
    // The folder's modification time as the index compares it.
    static qint64 folderStamp(const QString &historyFolder);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Brings the index of a history folder up to date on a thread of its own,
// so that a window stays responsive while thousands of entries are indexed.
// Requests made while one runs are served by one more run after it.
class HistoryIndexUpdater : public QObject {
    Q_OBJECT
public:
    // Publishes the own entries into the team folder (when one is set) first.
    HistoryIndexUpdater(QString historyFolder, QString teamFolder, QObject *parent = nullptr);
    // Stops a running update at its next entry and waits for it.
    ~HistoryIndexUpdater() override;

    void request();
    bool isRunning() const { return m_thread != nullptr; }
    // The team folder of the next run.
    void setTeamFolder(const QString &folder) { m_team = folder; }
    QString teamFolder() const { return m_team; }

signals:
    void progress(int done, int total);
    // ready: the index can be searched; waiting: own entries not in the team
    // folder yet, problem: why, when they could not be sent.
    void updated(bool ready, int waiting, const QString &problem);

private:
    void start();
    void finished(bool ready, int waiting, const QString &problem);

    QString m_folder;
    QString m_team;
    QThread *m_thread = nullptr;
    bool m_again = false;
    std::atomic<bool> m_stopping{false};
};

// Searches the index of a history folder on a thread of its own, so that a
// window stays responsive while a search looks through 100 000 entries.
// Asked again while one runs, only what was asked last runs after it.
class HistorySearch : public QObject {
    Q_OBJECT
public:
    explicit HistorySearch(QString historyFolder, QObject *parent = nullptr);
    // Waits for a running search.
    ~HistorySearch() override;

    // The team folder of the searches asked from now on.
    void setTeamFolder(const QString &folder) { m_team = folder; }
    // tag comes back with what is found; total counts every entry the query
    // matches when it asks for the first page (offset 0), else is -1.
    void request(const HistoryQuery &query, quint64 tag);

signals:
    void found(quint64 tag, const QList<velmaro::HistoryEntry> &entries, int total);

private:
    struct Request {
        HistoryQuery query;
        quint64 tag = 0;
        QString team;
    };
    void start(const Request &request);
    void finished();

    QString m_folder;
    QString m_team;
    QThread *m_thread = nullptr;
    std::optional<Request> m_next;
};

// Text as a search compares it: letter case and Polish letters folded.
QString foldedForSearch(const QString &text);

} // namespace velmaro
