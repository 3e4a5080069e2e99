/*
 * Keeps a folder of history entries, one file per read, programming, replaced file or discarded
 * change, and lists, loads, restores, packs and ages them out. Each entry file holds a one-line
 * compact JSON note followed by the kept settings bytes, and its name carries the time and
 * operation word, so age checks need only the name. Earlier-version entries are a settings file
 * with a separate note beside it; they are still read, listed once when a packed copy exists, and
 * converted by packOldEntries. store() writes each new entry under a free name, passes it to
 * HistoryIndex with the folder stamp taken before writing, applies the age limit kept in a JSON
 * file beside the entries, and emits changed().
 */
#include "module_history.h"

#include "file_locations.h"
#include "history_index.h"
#include "private_files.h"

#include "settings_file.h"
#include "text_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSysInfo>
#include <algorithm>
#include <array>

namespace velmaro {

namespace {

// An entry: its note on the first line, the kept settings after it.
const QString EntrySuffix = QStringLiteral(".wpis");
// Earlier versions kept a settings file beside its note.
const QString SettingsSuffix = QStringLiteral(".ust");
// The separate note of an earlier-version entry: same stem as its settings file, with this suffix.
const QString NoteSuffix = QStringLiteral(".json");
// Millisecond precision and no colons, e.g. 2026-12-13_04-15-22-123; its single underscore is why
// entryFromName rejoins the first two parts.
const QString NameTimeFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz");
// The user's limit by age, beside the entries.
const QString LimitFileName = QStringLiteral("limit_wieku.json");
// A note line that does not end within this bound is rejected by noteOfEntryFile; an
// earlier-version note is read only up to it.
constexpr qint64 MaximumNoteSize = 64 * 1024;

struct KindNames {
    HistoryKind kind;
    const char *inFileName;
    const char *shown;
};
constexpr std::array<KindNames, 5> Kinds{{
    {HistoryKind::Read, "odczyt", "Odczyt"},
    {HistoryKind::Programmed, "programowanie", "Programowanie"},
    {HistoryKind::Doubtful, "niepewne", "Programowanie niepewne"},
    {HistoryKind::Replaced, "zastapiony", "Zastąpiony plik"},
    {HistoryKind::Discarded, "odrzucone", "Odrzucone zmiany"},
}};

QString fileNameWord(HistoryKind kind)
{
    for (const KindNames &names : Kinds) {
        if (names.kind == kind)
            return QLatin1String(names.inFileName);
    }
    return {};
}

// nullopt for an unknown word; entryFromName then falls back to Read, while applyNote leaves the
// kind as it was.
std::optional<HistoryKind> kindFromWord(const QString &word)
{
    for (const KindNames &names : Kinds) {
        if (word == QLatin1String(names.inFileName))
            return names.kind;
    }
    return std::nullopt;
}

// Matches current entries and earlier-version settings files, but never notes, so a note alone is
// never listed.
QStringList entryFilePatterns()
{
    return {QStringLiteral("*") + EntrySuffix, QStringLiteral("*") + SettingsSuffix};
}

bool isOldStyle(const QString &path)
{
    return path.endsWith(SettingsSuffix);
}

// e.g. "…_odczyt.ust" gives "…_odczyt.json".
QString notePath(const QString &settingsPath)
{
    return settingsPath.chopped(SettingsSuffix.size()) + NoteSuffix;
}

// Where an entry of an earlier version goes when packed.
QString packedPath(const QString &settingsPath)
{
    return settingsPath.chopped(SettingsSuffix.size()) + EntrySuffix;
}

// The entry's own file first: a note alone is never listed.
bool removeEntryFiles(const HistoryEntry &entry)
{
    const bool removed = QFile::remove(entry.filePath);
    if (isOldStyle(entry.filePath))
        QFile::remove(notePath(entry.filePath));
    // Only the entry file's removal counts; a note left behind is not listed anyway.
    return removed;
}

// What the file name alone tells: "2026-12-13_04-15-22-123_odczyt[_2].wpis".
HistoryEntry entryFromName(const QFileInfo &file)
{
    HistoryEntry entry;
    entry.filePath = file.filePath();
    // completeBaseName drops only the last suffix, so "…-123_odczyt_2" splits into date, time,
    // word and "2"; the fourth part is ignored.
    const QStringList parts = file.completeBaseName().split(u'_');
    if (parts.size() >= 3) {
        entry.time = QDateTime::fromString(parts[0] + u'_' + parts[1], NameTimeFormat);
        entry.kind = kindFromWord(parts[2]).value_or(HistoryKind::Read);
    }
    // A name that does not fit the format still gets a time: the file's modification time.
    if (!entry.time.isValid())
        entry.time = file.lastModified();
    return entry;
}

// The note adds the port, the answer, the file, who kept it and the exact time.
void applyNote(HistoryEntry &entry, const QJsonObject &fields)
{
    // Kind and time replace what the name gave only when the note's values parse; the other fields
    // are always set, empty (numer 0) when the note lacks them.
    if (const auto kind = kindFromWord(fields.value(QStringLiteral("operacja")).toString()))
        entry.kind = *kind;
    const QDateTime time = QDateTime::fromString(fields.value(QStringLiteral("czas")).toString(), Qt::ISODateWithMs);
    if (time.isValid())
        entry.time = time;
    entry.port = fields.value(QStringLiteral("port")).toString();
    entry.answer = fields.value(QStringLiteral("odpowiedz")).toString();
    entry.originalPath = fields.value(QStringLiteral("plik")).toString();
    entry.series = fields.value(QStringLiteral("seria")).toString();
    entry.seriesNumber = fields.value(QStringLiteral("numer")).toInt();
    entry.label = fields.value(QStringLiteral("etykieta")).toString();
    entry.installer = fields.value(QStringLiteral("instalator")).toString();
    entry.machine = fields.value(QStringLiteral("komputer")).toString();
}

QJsonObject noteFields(const HistoryEntry &entry)
{
    // Only kind and time are always written; other fields go in only when non-empty.
    QJsonObject fields{
        {QStringLiteral("operacja"), fileNameWord(entry.kind)},
        {QStringLiteral("czas"), entry.time.toString(Qt::ISODateWithMs)},
    };
    const auto insertGiven = [&fields](const char *name, const QString &value) {
        if (!value.isEmpty())
            fields.insert(QLatin1String(name), value);
    };
    insertGiven("port", entry.port);
    insertGiven("odpowiedz", entry.answer);
    insertGiven("plik", entry.originalPath);
    // The number is written only together with a series name, so applyNote reads 0 for an entry
    // without a series.
    if (!entry.series.isEmpty()) {
        fields.insert(QStringLiteral("seria"), entry.series);
        fields.insert(QStringLiteral("numer"), entry.seriesNumber);
    }
    insertGiven("etykieta", entry.label);
    insertGiven("instalator", entry.installer);
    insertGiven("komputer", entry.machine);
    return fields;
}

// One line of JSON (it escapes every line end), then the settings as they are.
QByteArray entryFileContent(const HistoryEntry &entry, const QByteArray &settings)
{
    return QJsonDocument(noteFields(entry)).toJson(QJsonDocument::Compact) + '\n' + settings;
}

std::optional<QJsonObject> noteOfEntryFile(QFile &file)
{
    // Reads exactly the note line, leaving the file positioned at the first settings byte, which
    // content() relies on.
    const QByteArray line = file.readLine(MaximumNoteSize);
    // No line end means the note was cut at MaximumNoteSize or the file is truncated.
    if (!line.endsWith('\n'))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument note = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !note.isObject())
        return std::nullopt;
    return note.object();
}

// An entry of an earlier version: what its name tells, and its note if any.
HistoryEntry oldStyleEntry(const QFileInfo &file)
{
    HistoryEntry entry = entryFromName(file);
    // A missing note leaves what the name told; a broken one parses to an empty object, which
    // applyNote turns into empty fields.
    QFile note(notePath(entry.filePath));
    if (note.open(QIODevice::ReadOnly))
        applyNote(entry, QJsonDocument::fromJson(note.read(MaximumNoteSize)).object());
    return entry;
}

// A name of its own even for two operations within one millisecond.
QString freeEntryPath(const QDir &folder, const QDateTime &time, HistoryKind kind)
{
    // Both suffixes count as taken, so a new entry never shares a stem with an earlier-version
    // pair.
    const QString stem = time.toString(NameTimeFormat) + u'_' + fileNameWord(kind);
    const auto taken = [&folder](const QString &name) {
        return QFileInfo::exists(folder.filePath(name + EntrySuffix))
               || QFileInfo::exists(folder.filePath(name + SettingsSuffix));
    };
    QString name = stem;
    // e.g. with "…_odczyt" taken, "…_odczyt_2", then "_3", are tried until one is free.
    for (int n = 2; taken(name); ++n)
        name = QStringLiteral("%1_%2").arg(stem).arg(n);
    return folder.filePath(name + EntrySuffix);
}

QString userLoginName()
{
    // The first non-blank of these environment variables, else the home folder's name.
    for (const char *variable : {"USER", "USERNAME", "LOGNAME"}) {
        const QString name = qEnvironmentVariable(variable).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QDir::home().dirName();
}

} // namespace

QString historyKindName(HistoryKind kind)
{
    for (const KindNames &names : Kinds) {
        if (names.kind == kind)
            return QString::fromUtf8(names.shown);
    }
    return {};
}

QString defaultInstallerName()
{
    // Precedence: VELMARO_INSTALLER, then the installer name set for this program, then the login
    // name.
    const QString chosen = qEnvironmentVariable("VELMARO_INSTALLER").trimmed();
    if (!chosen.isEmpty())
        return chosen;
    const QString set = FileLocations::ofThisProgram().installerName();
    return set.isEmpty() ? userLoginName() : set;
}

QString historyEntryDescription(const HistoryEntry &entry)
{
    QStringList parts{entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), historyKindName(entry.kind)};
    if (!entry.originalPath.isEmpty())
        parts << QFileInfo(entry.originalPath).fileName();
    if (!entry.series.isEmpty())
        parts << QStringLiteral("%1, nr %2").arg(entry.series).arg(entry.seriesNumber);
    if (!entry.label.isEmpty())
        parts << entry.label;
    if (!entry.installer.isEmpty())
        parts << entry.installer;
    if (!entry.port.isEmpty())
        parts << entry.port;
    // Unlike historyLine, empty parts are left out and the joined text is flattened to one line.
    return parts.join(QStringLiteral(" – ")).replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
}

std::optional<HistoryEntry> readHistoryEntryFile(const QString &path)
{
    // Earlier-version entries never fail here: without a note they keep what the name tells.
    if (isOldStyle(path))
        return oldStyleEntry(QFileInfo(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<QJsonObject> note = noteOfEntryFile(file);
    // A new-style file without a readable note line is not an entry, so entries() leaves it out.
    if (!note)
        return std::nullopt;
    HistoryEntry entry = entryFromName(QFileInfo(path));
    applyNote(entry, *note);
    return entry;
}

QString moduleAnswerSummary(const QString &message, int receivedLines)
{
    return QStringLiteral("%1 (odebrane linie: %2)").arg(message).arg(receivedLines);
}

// Installer and machine name are fixed here; every stored entry carries them.
ModuleHistory::ModuleHistory(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_installer(defaultInstallerName()),
      m_machine(QSysInfo::machineHostName())
{
}

void ModuleHistory::setSettingsFile(const QString &path)
{
    // Kept absolute so each entry's originalPath does not depend on the working folder; empty
    // stays empty, so notes then omit "plik".
    m_settingsFile = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

QString ModuleHistory::defaultFolder()
{
    // The window and velmaro-cli of one installation share it.
    return FileLocations::ofThisProgram().historyFolder();
}

std::optional<HistoryEntry> ModuleHistory::keep(HistoryKind kind, const QByteArray &content, const QString &port,
                                                const QString &answer, const QDateTime &time)
{
    HistoryEntry entry;
    entry.kind = kind;
    entry.time = time;
    entry.port = port;
    entry.answer = answer;
    entry.originalPath = m_settingsFile;
    return store(entry, content);
}

std::optional<HistoryEntry> ModuleHistory::keepDiscarded(const QByteArray &content, const QString &filePath,
                                                         const QDateTime &time)
{
    HistoryEntry entry;
    entry.kind = HistoryKind::Discarded;
    entry.time = time;
    entry.originalPath = filePath;
    return store(entry, content);
}

ModuleHistory::Backup ModuleHistory::keepBeforeReplacing(const QString &path, const QByteArray &replacement,
                                                         const QDateTime &time)
{
    // Nothing to replace: safe, and no entry is kept.
    if (!QFileInfo::exists(path))
        return {true, std::nullopt};
    // Nothing is written over a pipe or a device, and reading one may never end.
    if (!isRegularFile(path))
        return {};
    QFile replaced(path);
    if (!replaced.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = replaced.readAll();
    if (replaced.error() != QFileDevice::NoError)
        return {};
    // Identical content: replacing loses nothing, so nothing is kept, yet it counts as safe.
    if (content == replacement)
        return {true, std::nullopt};
    HistoryEntry entry;
    entry.kind = HistoryKind::Replaced;
    entry.time = time;
    entry.originalPath = QFileInfo(path).absoluteFilePath();
    const auto kept = store(entry, content);
    // Safe only when the old content was actually stored.
    return {kept.has_value(), kept};
}

std::optional<HistoryEntry> ModuleHistory::store(HistoryEntry entry, const QByteArray &content)
{
    if (m_folder.isEmpty() || !preparePrivateFolder(m_folder))
        return std::nullopt;
    // When a series mark is set, its series, number and label go into the entry.
    if (m_seriesMark) {
        entry.series = m_seriesMark->series;
        entry.seriesNumber = m_seriesMark->number;
        entry.label = m_seriesMark->label;
    }
    entry.installer = m_installer;
    entry.machine = m_machine;
    entry.filePath = freeEntryPath(QDir(m_folder), entry.time, entry.kind);
    // Taken before the write, which itself changes the folder's modification time; entryKept gets
    // this earlier value.
    const qint64 stampBefore = HistoryIndex::folderStamp(m_folder);
    if (!writePrivateFile(entry.filePath, entryFileContent(entry, content)))
        return std::nullopt;
    HistoryIndex::entryKept(m_folder, entry, content, stampBefore);
    // With an age limit set, every store also removes entries older than it, counted from now.
    if (const auto days = ageLimitDays())
        dropOlderThan(*days, QDateTime::currentDateTime());
    emit changed();
    return entry;
}

QList<HistoryEntry> ModuleHistory::entries() const
{
    QList<HistoryEntry> found;
    for (const QFileInfo &file : entryFiles()) {
        if (const auto entry = readHistoryEntryFile(file.filePath()))
            found << *entry;
    }
    // Newest first; equal times are ordered by path, descending, so repeated listings keep one
    // order.
    std::sort(found.begin(), found.end(), [](const HistoryEntry &a, const HistoryEntry &b) {
        return a.time != b.time ? a.time > b.time : a.filePath > b.filePath;
    });
    return found;
}

bool ModuleHistory::remove(const HistoryEntry &entry)
{
    const bool removed = removeEntryFiles(entry);
    // changed() is emitted even when the removal failed.
    emit changed();
    return removed;
}

bool ModuleHistory::restore(const HistoryEntry &entry)
{
    const auto kept = content(entry);
    // Only Replaced entries can be restored, back to the path they were kept from.
    if (entry.kind != HistoryKind::Replaced || !kept)
        return false;
    // The file now at that path is kept first, and it is not overwritten unless
    // keepBeforeReplacing reports safe.
    return keepBeforeReplacing(entry.originalPath, *kept).safe && writeFileAtomically(entry.originalPath, *kept);
}

bool ModuleHistory::load(const HistoryEntry &entry, Configuration &config)
{
    const auto kept = content(entry);
    if (!kept)
        return false;
    applySettings(config, *kept);
    return true;
}

std::optional<QByteArray> ModuleHistory::content(const HistoryEntry &entry)
{
    QFile file(entry.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Skips the note line so only the settings bytes remain; earlier-version files are all
    // settings.
    if (!isOldStyle(entry.filePath) && !noteOfEntryFile(file))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<int> ModuleHistory::ageLimitDays() const
{
    QFile settings(QDir(m_folder).filePath(LimitFileName));
    if (!settings.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonValue days = QJsonDocument::fromJson(settings.read(4096)).object().value(QStringLiteral("limit_dni"));
    // A missing file or value, a non-number, or a value below 1 means no limit.
    if (!days.isDouble() || days.toInt() < 1)
        return std::nullopt;
    return days.toInt();
}

bool ModuleHistory::setAgeLimitDays(std::optional<int> days, const QDateTime &now)
{
    if (m_folder.isEmpty() || !preparePrivateFolder(m_folder))
        return false;
    const QString path = QDir(m_folder).filePath(LimitFileName);
    // Clearing the limit succeeds when no limit file remains; it drops nothing and emits no
    // changed().
    if (!days)
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (!writePrivateFile(path, QJsonDocument(QJsonObject{{QStringLiteral("limit_dni"), *days}}).toJson()))
        return false;
    // A new limit applies at once to the existing entries.
    dropOlderThan(*days, now);
    emit changed();
    return true;
}

// By the time in the file name: the notes need not be read.
QList<HistoryEntry> ModuleHistory::entriesOlderThan(int days, const QDateTime &now) const
{
    // e.g. days 30 and now March 31 at noon: entries named before March 1 at noon are old.
    const QDateTime bound = now.addDays(-days);
    QList<HistoryEntry> old;
    for (const QFileInfo &file : entryFiles()) {
        const HistoryEntry entry = entryFromName(file);
        if (entry.time < bound)
            old << entry;
    }
    return old;
}

QFileInfoList ModuleHistory::entryFiles() const
{
    const QDir folder(m_folder);
    QFileInfoList files;
    for (const QString &name : entryFileNames())
        files << QFileInfo(folder.filePath(name));
    return files;
}

QStringList ModuleHistory::entryFileNames() const
{
    QStringList names = QDir(m_folder).entryList(entryFilePatterns(), QDir::Files);
    // A pair whose packed file was written is that entry once more: listed once.
    const QSet<QString> present(names.begin(), names.end());
    // e.g. "a.ust" is left out when "a.wpis" is also present.
    names.removeIf([&present](const QString &name) { return isOldStyle(name) && present.contains(packedPath(name)); });
    return names;
}

int ModuleHistory::packOldEntries()
{
    const QDir folder(m_folder);
    int packed = 0;
    // Each earlier-version settings file gets a packed file beside it unless one exists already;
    // after that the pair is removed.
    for (const QString &name : folder.entryList({QStringLiteral("*") + SettingsSuffix}, QDir::Files)) {
        const QString settings = folder.filePath(name);
        const QString packedFile = packedPath(settings);
        if (!QFileInfo::exists(packedFile)) {
            HistoryEntry entry = oldStyleEntry(QFileInfo(settings));
            const auto kept = content(entry);
            entry.filePath = packedFile;
            // Content that cannot be read or written leaves the pair in place for a later call.
            if (!kept || !writePrivateFile(packedFile, entryFileContent(entry, *kept)))
                continue;
            ++packed;
        }
        // The settings file first: a note alone is never listed.
        if (QFile::remove(settings))
            QFile::remove(notePath(settings));
    }
    // changed() only when something was packed; removing pairs that were already packed does not
    // emit it.
    if (packed > 0)
        emit changed();
    return packed;
}

int ModuleHistory::olderThan(int days, const QDateTime &now) const
{
    // Counts by file names alone, as dropOlderThan does, so the number matches what would be
    // dropped.
    return int(entriesOlderThan(days, now).size());
}

void ModuleHistory::dropOlderThan(int days, const QDateTime &now)
{
    // Failures are ignored and emit nothing here; entries that could not be removed stay listed.
    for (const HistoryEntry &entry : entriesOlderThan(days, now))
        removeEntryFiles(entry);
}

} // namespace velmaro
