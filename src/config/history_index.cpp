/*
 * Keeps a SQLite index of history entries, both this installation's own and those of other
 * installations in a team folder, so searches need not read every file. Each index object opens
 * its own named connection. update compares each folder's modification time with a stamp kept in
 * the meta table, skips folders that have not changed, and adds new entries with a folded search
 * text built from their fields, phone numbers and SMS texts. find and count share one WHERE clause
 * built from a query. HistoryIndexUpdater and HistorySearch each run their work on one worker
 * thread at a time, keep only a single pending request, and report on the owner's thread through
 * queued calls.
 */
#include "history_index.h"

#include "private_files.h"
#include "settings_file.h"
#include "team_folder.h"
#include "text_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <atomic>

namespace velmaro {

namespace {

// A new format is rebuilt from the entries, never converted.
constexpr int IndexFormat = 2;
const QString IndexFolderName = QStringLiteral("indeks");
const QString IndexFileName = QStringLiteral("indeks.sqlite");
const QString DriverName = QStringLiteral("QSQLITE");
// Names of the team's entries in the index: "zespol/<installation>/<file>".
const QString TeamPrefix = QStringLiteral("zespol/");
const QString ShownTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// A folder changed this recently may change again within its clock's
// resolution: its time is not trusted to say nothing has changed since.
constexpr qint64 SettledAfterMs = 2000;
// Committing in batches lets progress be reported between them, and lets a stop keep what was
// already committed.
constexpr int EntriesPerTransaction = 1000;

QString indexFile(const QString &historyFolder)
{
    return QDir(historyFolder).filePath(IndexFolderName + u'/' + IndexFileName);
}

// "+48 601-234-567", "0048601234567", "601 234 567": "601234567";
// nullopt for what is no phone number (fewer than 7 digits).
std::optional<QString> nationalNumber(const QString &text)
{
    // Only digits, spaces, parentheses and hyphens, with an optional leading plus, pass; any
    // letter means the text is no number.
    static const QRegularExpression phoneNumber(QStringLiteral("^\\+?[\\d ()-]+$"));
    const QString typed = text.trimmed();
    if (!phoneNumber.match(typed).hasMatch())
        return std::nullopt;
    QString digits;
    for (const QChar c : typed) {
        if (c.isDigit())
            digits += c;
    }
    // The seven-digit test comes before the country prefix is stripped, so "+48 12345" passes and
    // gives "12345".
    if (digits.size() < 7)
        return std::nullopt;
    if (typed.startsWith(u'+') && digits.startsWith(QStringLiteral("48")))
        digits.remove(0, 2);
    else if (digits.startsWith(QStringLiteral("0048")))
        digits.remove(0, 4);
    return digits;
}

// The subscribers' phone numbers, each also in its national form where the
// number as written does not hold it, and the SMS texts: what an installer
// remembers of the settings. Their flags, times and passwords stay out.
QStringList settingsTexts(const QByteArray &content)
{
    const QStringList lines = splitLines(fromWindows1250(content));
    // Lines past the end read as empty, so a short file yields no texts instead of reading out of
    // range.
    const auto line = [&lines](qsizetype at) { return at < lines.size() ? lines.at(at).trimmed() : QString(); };
    QStringList texts;
    for (int subscriber = 0; subscriber < SubscriberCount; ++subscriber) {
        const QString number = line(SettingsFileHeadLines + subscriber * SettingsFileLinesPerSubscriber);
        if (const auto national = nationalNumber(number)) {
            texts << number;
            // "601 234 567" gives "601234567", which the written text does not contain, so both
            // are kept; "+48601234567" already contains it and is kept once.
            if (!number.contains(*national))
                texts << *national;
        }
    }
    const int firstReaction = SettingsFileHeadLines + SettingsFileLinesPerSubscriber * SubscriberCount;
    for (int row = 0; row < ReactionRowCount; ++row) {
        // Each reaction row's SMS text is the last line of its block: row 0 is at firstReaction +
        // L - 1, where L is SettingsFileLinesPerReactionRow.
        const QString sms = line(firstReaction + (row + 1) * SettingsFileLinesPerReactionRow - 1);
        if (!sms.isEmpty())
            texts << sms;
    }
    texts.removeDuplicates();
    return texts;
}

QString searchedText(const HistoryEntry &entry, const QByteArray &content)
{
    QStringList texts{entry.time.toString(ShownTimeFormat), historyKindName(entry.kind), entry.originalPath,
                      entry.series, entry.label, entry.installer, entry.machine, entry.port, entry.answer};
    texts << settingsTexts(content);
    // Folding the whole text once lets a folded query match it with a plain GLOB.
    return foldedForSearch(texts.join(u'\n'));
}

// Text a GLOB pattern matches as it is: its wildcards each in brackets.
QString globLiteral(const QString &text)
{
    QString literal;
    for (const QChar c : text) {
        if (c == u'*' || c == u'?' || c == u'[')
            literal += u'[' + c + u']';
        else
            literal += c;
    }
    return literal;
}

// A different name for each index object, as Qt SQL's connections need.
QString connectionName()
{
    // The counter is atomic because index objects are also made on worker threads.
    static std::atomic<int> made{0};
    return QStringLiteral("velmaro-historia-%1").arg(++made);
}

bool exec(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    return query.exec(statement);
}

} // namespace

QString foldedForSearch(const QString &text)
{
    QString folded = text.toCaseFolded();
    // "ł" has no decomposition: it is a letter of its own to Unicode.
    folded.replace(QChar(0x0142), u'l');
    folded = folded.normalized(QString::NormalizationForm_D);
    folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return folded;
}

struct HistoryIndex::Private {
    QString folder;
    QString team;
    // Each Private takes a fresh name as it is made, so two index objects never share a
    // connection.
    QString connection = connectionName();

    // false asks Qt for the handle without opening it.
    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
    bool open();
    bool openFile();
    bool createSchema();
    bool hasCurrentFormat();
    QVariant meta(const QString &name) const;
    bool setMeta(const QString &name, const QVariant &value);
    bool insert(const QString &name, const HistoryEntry &entry, const QByteArray &content);
    bool removeGone(const QSet<QString> &gone);
    // Brings the entries under prefix up to the files named in folder.
    // names lists them; it is asked only when the folder changed since.
    bool syncFolder(const QString &prefix, const QString &path, const std::function<QStringList()> &names,
                    const Progress &progress);
    // Forgets the team's entries when the team folder is another one now.
    bool followTeamFolder();
    QString whereClause(const HistoryQuery &query, QVariantList &values) const;
    HistoryEntry entryOf(const QSqlQuery &row) const;
};

bool HistoryIndex::Private::openFile()
{
    QSqlDatabase database = db();
    database.setDatabaseName(indexFile(folder));
    // Another program of the user may be writing it: wait for it a while.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!database.open())
        return false;
    // Readers go on while another program adds entries.
    exec(database, QStringLiteral("PRAGMA journal_mode=WAL"));
    // With WAL, NORMAL syncs less often than FULL; a power loss may drop the last commits but
    // leaves the file consistent, and the entries can be indexed again.
    exec(database, QStringLiteral("PRAGMA synchronous=NORMAL"));
    return true;
}

bool HistoryIndex::Private::open()
{
    // Once open, the connection is reused, so addDatabase runs only once per object.
    if (db().isOpen())
        return true;
    if (!QSqlDatabase::isDriverAvailable(DriverName) || folder.isEmpty()
        || !preparePrivateFolder(QDir(folder).filePath(IndexFolderName)))
        return false;
    QSqlDatabase::addDatabase(DriverName, connection);
    if (openFile() && hasCurrentFormat())
        return true;
    // Missing, damaged or of another format: made anew from the entries.
    db().close();
    const QString file = indexFile(folder);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    return openFile() && createSchema();
}

bool HistoryIndex::Private::hasCurrentFormat()
{
    // A file without a meta table reads as 0 here and so counts as another format.
    if (meta(QStringLiteral("format")).toInt() != IndexFormat)
        return false;
    QSqlQuery query(db());
    return query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'search'")) && query.next();
}

bool HistoryIndex::Private::createSchema()
{
    QSqlDatabase database = db();
    const bool made =
        exec(database, QStringLiteral("CREATE TABLE meta(name TEXT PRIMARY KEY, value)"))
        && exec(database, QStringLiteral("CREATE TABLE entries(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
                                         "time INTEGER NOT NULL, kind INTEGER, port TEXT, answer TEXT, file TEXT, "
                                         "series TEXT, series_key TEXT, number INTEGER, label TEXT, installer TEXT, "
                                         "machine TEXT)"))
        && exec(database, QStringLiteral("CREATE INDEX entries_by_time ON entries(time)"))
        && exec(database, QStringLiteral("CREATE INDEX entries_by_series ON entries(series_key, time)"));
    if (!made)
        return false;
    // Substrings found through the index where SQLite has it, else by a scan.
    // The text is folded already, so letter case needs no second index; the
    // index holds only which entries have a trigram, not where: a third of
    // the size, and the GLOB is checked against the text anyway.
    if (!exec(database, QStringLiteral("CREATE VIRTUAL TABLE search USING fts5(text, tokenize = 'trigram "
                                       "case_sensitive 1', detail = none, columnsize = 0)"))
        && !exec(database, QStringLiteral("CREATE TABLE search(text TEXT)")))
        return false;
    // The format is written last, so a schema left half made lacks it and is rebuilt at the next
    // open.
    return setMeta(QStringLiteral("format"), IndexFormat);
}

QVariant HistoryIndex::Private::meta(const QString &name) const
{
    QSqlQuery query(db());
    query.prepare(QStringLiteral("SELECT value FROM meta WHERE name = ?"));
    query.addBindValue(name);
    return query.exec() && query.next() ? query.value(0) : QVariant();
}

bool HistoryIndex::Private::setMeta(const QString &name, const QVariant &value)
{
    QSqlQuery query(db());
    // INSERT OR REPLACE lets the stamps and the team name be overwritten in place.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(name, value) VALUES(?, ?)"));
    query.addBindValue(name);
    query.addBindValue(value);
    return query.exec();
}

bool HistoryIndex::Private::insert(const QString &name, const HistoryEntry &entry, const QByteArray &content)
{
    QSqlQuery query(db());
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO entries(name, time, kind, port, answer, file, series, "
                                 "series_key, number, label, installer, machine) "
                                 "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant &value : QVariantList{name, entry.time.toMSecsSinceEpoch(), int(entry.kind), entry.port,
                                              entry.answer, entry.originalPath, entry.series,
                                              foldedForSearch(entry.series), entry.seriesNumber, entry.label,
                                              entry.installer, entry.machine})
        query.addBindValue(value);
    if (!query.exec())
        return false;
    // The name is unique, so an entry already indexed adds no row, and its search text is not
    // added a second time.
    if (query.numRowsAffected() == 0)
        return true;  // indexed already
    QSqlQuery text(db());
    // The search row takes the entry's id as its rowid; removeGone and whereClause join the two
    // tables on this.
    text.prepare(QStringLiteral("INSERT INTO search(rowid, text) VALUES(?, ?)"));
    text.addBindValue(query.lastInsertId());
    text.addBindValue(searchedText(entry, content));
    return text.exec();
}

bool HistoryIndex::Private::removeGone(const QSet<QString> &gone)
{
    QSqlQuery find(db());
    find.prepare(QStringLiteral("SELECT id FROM entries WHERE name = ?"));
    QSqlQuery removeText(db());
    removeText.prepare(QStringLiteral("DELETE FROM search WHERE rowid = ?"));
    QSqlQuery removeEntry(db());
    // All three statements are prepared once and rebound for each name.
    removeEntry.prepare(QStringLiteral("DELETE FROM entries WHERE id = ?"));
    for (const QString &name : gone) {
        find.addBindValue(name);
        // A name that is not in the index is skipped.
        if (!find.exec() || !find.next())
            continue;
        const QVariant id = find.value(0);
        // finish ends the select before the deletes run on the same connection.
        find.finish();
        removeText.addBindValue(id);
        removeEntry.addBindValue(id);
        // Any failed delete returns false, and the caller rolls the transaction back.
        if (!removeText.exec() || !removeEntry.exec())
            return false;
    }
    return true;
}

// values receives the bound values in the order their "?" placeholders appear; find appends LIMIT
// and OFFSET after them.
QString HistoryIndex::Private::whereClause(const HistoryQuery &query, QVariantList &values) const
{
    QStringList conditions;
    const QString typed = foldedForSearch(query.text.trimmed());
    if (!typed.isEmpty()) {
        QStringList wanted{typed};
        // A typed "+48 601 234 567" also searches "601234567"; the number comes from the raw text,
        // and is skipped when it equals the folded text.
        if (const auto number = nationalNumber(query.text); number && *number != typed)
            wanted << *number;
        QStringList found;
        for (const QString &text : wanted) {
            found << QStringLiteral("SELECT rowid FROM search WHERE text GLOB ?");
            // A star on both sides makes the pattern match anywhere in the text, so it finds
            // substrings.
            values << u'*' + globLiteral(text) + u'*';
        }
        conditions << QStringLiteral("id IN (%1)").arg(found.join(QStringLiteral(" UNION ")));
    }
    if (!query.series.trimmed().isEmpty()) {
        conditions << QStringLiteral("series_key = ?");
        values << foldedForSearch(query.series.trimmed());
    }
    if (query.since.isValid()) {
        conditions << QStringLiteral("time >= ?");
        // since counts from local midnight at the start of that day.
        values << query.since.startOfDay().toMSecsSinceEpoch();
    }
    if (query.until.isValid()) {
        conditions << QStringLiteral("time < ?");
        // until is inclusive: anything before midnight at the start of the next day matches.
        values << query.until.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

HistoryEntry HistoryIndex::Private::entryOf(const QSqlQuery &row) const
{
    HistoryEntry entry;
    const QString name = row.value(0).toString();
    entry.shared = name.startsWith(TeamPrefix);
    entry.filePath = entry.shared ? QDir(team).filePath(name.mid(TeamPrefix.size())) : QDir(folder).filePath(name);
    // Column indexes follow the SELECT list in find.
    entry.time = QDateTime::fromMSecsSinceEpoch(row.value(1).toLongLong());
    entry.kind = HistoryKind(row.value(2).toInt());
    entry.port = row.value(3).toString();
    entry.answer = row.value(4).toString();
    entry.originalPath = row.value(5).toString();
    entry.series = row.value(6).toString();
    entry.seriesNumber = row.value(7).toInt();
    entry.label = row.value(8).toString();
    entry.installer = row.value(9).toString();
    entry.machine = row.value(10).toString();
    return entry;
}

HistoryIndex::HistoryIndex(const QString &historyFolder, const QString &teamFolder) : d(std::make_unique<Private>())
{
    d->folder = historyFolder;
    d->team = teamFolder;
}

HistoryIndex::~HistoryIndex()
{
    const QString connection = d->connection;
    // The connection is closed and Private with its handles is destroyed before removeDatabase, so
    // Qt does not find the connection still in use.
    d->db().close();
    d.reset();
    if (QSqlDatabase::contains(connection))
        QSqlDatabase::removeDatabase(connection);
}

qint64 HistoryIndex::folderStamp(const QString &historyFolder)
{
    const QDateTime modified = QFileInfo(historyFolder).lastModified();
    // A folder changed 500 ms ago gives -1; syncFolder then lists it and stores -1, which never
    // matches a real time, so the next update lists it again.
    if (!modified.isValid() || modified.msecsTo(QDateTime::currentDateTime()) < SettledAfterMs)
        return -1;
    return modified.toMSecsSinceEpoch();
}

bool HistoryIndex::open()
{
    return d->open();
}

bool HistoryIndex::Private::syncFolder(const QString &prefix, const QString &path,
                                       const std::function<QStringList()> &names, const Progress &progress)
{
    // The own folder's stamp is "stamp:" and each team subfolder's is
    // "stamp:zespol/<installation>/".
    const QString stampName = QStringLiteral("stamp:") + prefix;
    const qint64 stamp = folderStamp(path);
    if (stamp != -1 && meta(stampName).toLongLong() == stamp)
        return true;
    QSet<QString> present;
    // names runs only after the stamp check, so an unchanged folder is never listed.
    for (const QString &name : names())
        present.insert(prefix + name);
    QSet<QString> known;
    QSqlQuery indexed(db());
    if (!indexed.exec(QStringLiteral("SELECT name FROM entries")))
        return false;
    while (indexed.next()) {
        const QString name = indexed.value(0).toString();
        // The own entries' names have no folder in them.
        if (prefix.isEmpty() ? !name.contains(u'/') : name.startsWith(prefix))
            known.insert(name);
    }
    // The select is finished before the transaction opens on the same connection.
    indexed.finish();

    QSqlDatabase database = db();
    database.transaction();
    if (!removeGone(known - present)) {
        database.rollback();
        return false;
    }
    const QStringList fresh = (present - known).values();
    const QDir files(path);
    for (qsizetype n = 0; n < fresh.size(); ++n) {
        if (n % EntriesPerTransaction == 0 && n > 0) {
            database.commit();
            // A false from progress stops here: batches already committed stay, and since the
            // stamp is not saved, the next update lists the folder again.
            if (progress && !progress(int(n), int(fresh.size())))
                return false;
            database.transaction();
        }
        const auto entry = readHistoryEntryFile(files.filePath(fresh[n].mid(prefix.size())));
        // A file that cannot be read, or that has no content, is skipped without failing; it is
        // not inserted, so it is tried again at the next full sync.
        const auto content = entry ? ModuleHistory::content(*entry) : std::nullopt;
        if (content && !insert(fresh[n], *entry, *content)) {
            database.rollback();
            return false;
        }
    }
    // The stamp is saved inside the last transaction, together with the final batch.
    setMeta(stampName, stamp);
    return database.commit() && (!progress || progress(int(fresh.size()), int(fresh.size())));
}

bool HistoryIndex::Private::followTeamFolder()
{
    // The team name kept in meta tells whether the team entries still belong to the current team
    // folder.
    if (meta(QStringLiteral("team")).toString() == team)
        return true;
    QSqlDatabase database = db();
    database.transaction();
    const bool forgotten =
        exec(database, QStringLiteral("DELETE FROM search WHERE rowid IN (SELECT id FROM entries WHERE name LIKE 'zespol/%')"))
        && exec(database, QStringLiteral("DELETE FROM entries WHERE name LIKE 'zespol/%'"))
        && exec(database, QStringLiteral("DELETE FROM meta WHERE name LIKE 'stamp:zespol/%'"))
        && setMeta(QStringLiteral("team"), team);
    return forgotten ? database.commit() : (database.rollback(), false);
}

bool HistoryIndex::update(const Progress &progress)
{
    const auto ownNames = [this] { return ModuleHistory(d->folder).entryFileNames(); };
    // Own entries are synced first; followTeamFolder then clears an old team's entries before the
    // current team's subfolders are synced.
    if (!d->open() || !d->syncFolder(QString(), d->folder, ownNames, progress)
        || !d->followTeamFolder())
        return false;
    if (d->team.isEmpty())
        return true;
    // Another installation's entries, as far as the folder can be read now.
    for (const QString &other : TeamFolder(d->team, d->folder).otherSubfolders()) {
        const QString path = QDir(d->team).filePath(other);
        if (!d->syncFolder(TeamPrefix + other + u'/', path, [&path] { return TeamFolder::entryNames(path); }, progress))
            return false;
    }
    return true;
}

QList<HistoryEntry> HistoryIndex::find(const HistoryQuery &query) const
{
    QList<HistoryEntry> found;
    if (!d->db().isOpen())
        return found;
    QVariantList values;
    QString statement = QStringLiteral("SELECT name, time, kind, port, answer, file, series, number, label, "
                                       "installer, machine FROM entries")
                        + d->whereClause(query, values) + QStringLiteral(" ORDER BY time DESC, name DESC");
    // A negative limit returns every match.
    if (query.limit >= 0) {
        statement += QStringLiteral(" LIMIT ? OFFSET ?");
        values << query.limit << query.offset;
    }
    QSqlQuery rows(d->db());
    rows.setForwardOnly(true);
    rows.prepare(statement);
    for (const QVariant &value : values)
        rows.addBindValue(value);
    if (!rows.exec())
        return found;
    while (rows.next())
        found << d->entryOf(rows);
    return found;
}

int HistoryIndex::count(const HistoryQuery &query) const
{
    QVariantList values;
    QSqlQuery rows(d->db());
    rows.prepare(QStringLiteral("SELECT count(*) FROM entries") + d->whereClause(query, values));
    for (const QVariant &value : values)
        rows.addBindValue(value);
    return rows.exec() && rows.next() ? rows.value(0).toInt() : 0;
}

void HistoryIndex::entryKept(const QString &historyFolder, const HistoryEntry &entry, const QByteArray &content,
                             qint64 folderStampBefore)
{
    // The first search makes the index; keeping one entry never waits for that.
    if (!QFileInfo::exists(indexFile(historyFolder)))
        return;
    HistoryIndex index(historyFolder);
    // The bare file name matches the names syncFolder gives own entries, so a later sync sees this
    // one as known.
    if (!index.d->open() || !index.d->insert(QFileInfo(entry.filePath).fileName(), entry, content))
        return;
    // Up to date as before, unless something else changed the folder meanwhile.
    const QString stampName = QStringLiteral("stamp:");
    // The stamp advances only if the index matched the folder just before this entry was written;
    // otherwise the old stamp stays, and the next update lists the folder.
    if (folderStampBefore != -1 && index.d->meta(stampName).toLongLong() == folderStampBefore)
        index.d->setMeta(stampName, folderStamp(historyFolder));
}

HistoryIndexUpdater::HistoryIndexUpdater(QString historyFolder, QString teamFolder, QObject *parent)
    : QObject(parent), m_folder(std::move(historyFolder)), m_team(std::move(teamFolder))
{
}

HistoryIndexUpdater::~HistoryIndexUpdater()
{
    if (!m_thread)
        return;
    // Setting the flag makes the progress callback return false, so update stops at the next batch
    // boundary before the wait.
    m_stopping = true;
    m_thread->wait();
    delete m_thread;
}

void HistoryIndexUpdater::request()
{
    // While a run is going on, any number of requests fold into a single further run afterwards.
    if (m_thread)
        m_again = true;
    else
        start();
}

void HistoryIndexUpdater::start()
{
    m_again = false;
    m_thread = QThread::create([this] {
        // A folder out of reach (a share offline) may take a while to say so: here it costs no one.
        const TeamFolder::Published published = TeamFolder(m_team, m_folder).publish();
        HistoryIndex index(m_folder, m_team);
        const bool ready = index.update([this](int done, int total) {
            emit progress(done, total);
            return !m_stopping;
        });
        // The result is handed over by a queued call, so finished runs on the owner's thread.
        QMetaObject::invokeMethod(
            this, [this, ready, published] { finished(ready, published.waiting, published.problem); },
            Qt::QueuedConnection);
    });
    m_thread->start();
}

void HistoryIndexUpdater::finished(bool ready, int waiting, const QString &problem)
{
    // The queued call is posted just before the thread function returns; the wait makes sure the
    // thread has ended before it is deleted.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    emit updated(ready, waiting, problem);
    if (m_again)
        start();
}

HistorySearch::HistorySearch(QString historyFolder, QObject *parent)
    : QObject(parent), m_folder(std::move(historyFolder))
{
}

HistorySearch::~HistorySearch()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
}

void HistorySearch::request(const HistoryQuery &query, quint64 tag)
{
    // The team folder is taken when the request is made, so a query runs against the team folder
    // set at that time.
    const Request asked{query, tag, m_team};
    if (m_thread)
        m_next = asked;
    else
        start(asked);
}

void HistorySearch::start(const Request &request)
{
    m_next.reset();
    m_thread = QThread::create([this, request] {
        HistoryIndex index(m_folder, request.team);
        QList<HistoryEntry> entries;
        int total = -1;
        if (index.open()) {
            entries = index.find(request.query);
            // Only the first page counts the total; later pages report -1.
            if (request.query.offset == 0)
                total = index.count(request.query);
        }
        QMetaObject::invokeMethod(
            this,
            [this, request, entries, total] {
                // finished runs before the signal, so a pending query is already running when the
                // results arrive.
                finished();
                emit found(request.tag, entries, total);
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
}

void HistorySearch::finished()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    if (m_next)
        start(*m_next);
}

} // namespace velmaro
