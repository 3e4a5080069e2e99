#include "module_history.h"

#include "file_locations.h"
#include "private_files.h"

#include "settings_file.h"
#include "text_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>

namespace velmaro {

namespace {

const QString SettingsSuffix = QStringLiteral(".ust");
const QString NoteSuffix = QStringLiteral(".json");
const QString NameTimeFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz");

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

std::optional<HistoryKind> kindFromWord(const QString &word)
{
    for (const KindNames &names : Kinds) {
        if (word == QLatin1String(names.inFileName))
            return names.kind;
    }
    return std::nullopt;
}

QString notePath(const QString &settingsPath)
{
    return settingsPath.chopped(SettingsSuffix.size()) + NoteSuffix;
}

// The settings file first: a note alone is never listed.
bool removeEntryFiles(const HistoryEntry &entry)
{
    const bool removed = QFile::remove(entry.filePath);
    QFile::remove(notePath(entry.filePath));
    return removed;
}

// What the file name alone tells: "2026-12-13_04-15-22-123_odczyt[_2].ust".
HistoryEntry entryFromName(const QFileInfo &file)
{
    HistoryEntry entry;
    entry.filePath = file.filePath();
    const QStringList parts = file.completeBaseName().split(u'_');
    if (parts.size() >= 3) {
        entry.time = QDateTime::fromString(parts[0] + u'_' + parts[1], NameTimeFormat);
        entry.kind = kindFromWord(parts[2]).value_or(HistoryKind::Read);
    }
    if (!entry.time.isValid())
        entry.time = file.lastModified();
    return entry;
}

// The note beside the file adds the port, the answer and the exact time.
void readNote(HistoryEntry &entry)
{
    QFile note(notePath(entry.filePath));
    if (!note.open(QIODevice::ReadOnly))
        return;
    const QJsonObject fields = QJsonDocument::fromJson(note.read(64 * 1024)).object();
    if (const auto kind = kindFromWord(fields.value(QStringLiteral("operacja")).toString()))
        entry.kind = *kind;
    const QDateTime time = QDateTime::fromString(fields.value(QStringLiteral("czas")).toString(), Qt::ISODateWithMs);
    if (time.isValid())
        entry.time = time;
    entry.port = fields.value(QStringLiteral("port")).toString();
    entry.answer = fields.value(QStringLiteral("odpowiedz")).toString();
    entry.originalPath = fields.value(QStringLiteral("plik")).toString();
}

QByteArray noteContent(const HistoryEntry &entry)
{
    QJsonObject fields{
        {QStringLiteral("operacja"), fileNameWord(entry.kind)},
        {QStringLiteral("czas"), entry.time.toString(Qt::ISODateWithMs)},
    };
    if (!entry.port.isEmpty())
        fields.insert(QStringLiteral("port"), entry.port);
    if (!entry.answer.isEmpty())
        fields.insert(QStringLiteral("odpowiedz"), entry.answer);
    if (!entry.originalPath.isEmpty())
        fields.insert(QStringLiteral("plik"), entry.originalPath);
    return QJsonDocument(fields).toJson();
}

// A name of its own even for two operations within one millisecond.
QString freeSettingsPath(const QDir &folder, const QDateTime &time, HistoryKind kind)
{
    const QString stem = time.toString(NameTimeFormat) + u'_' + fileNameWord(kind);
    QString path = folder.filePath(stem + SettingsSuffix);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(notePath(path)); ++n)
        path = folder.filePath(QStringLiteral("%1_%2").arg(stem).arg(n) + SettingsSuffix);
    return path;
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

QString moduleAnswerSummary(const QString &message, int receivedLines)
{
    return QStringLiteral("%1 (odebrane linie: %2)").arg(message).arg(receivedLines);
}

ModuleHistory::ModuleHistory(QString folder, int maximumEntries, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_maximumEntries(maximumEntries)
{
}

QString ModuleHistory::defaultFolder()
{
    // The window and velmaro-cli of one installation share it.
    return FileLocations::ofThisProgram().historyFolder();
}

std::optional<HistoryEntry> ModuleHistory::keep(HistoryKind kind, const QByteArray &content, const QString &port,
                                                const QString &answer, const QDateTime &time)
{
    return store({QString(), kind, time, port, answer, QString()}, content);
}

std::optional<HistoryEntry> ModuleHistory::keepDiscarded(const QByteArray &content, const QString &filePath,
                                                         const QDateTime &time)
{
    return store({QString(), HistoryKind::Discarded, time, QString(), QString(), filePath}, content);
}

ModuleHistory::Backup ModuleHistory::keepBeforeReplacing(const QString &path, const QByteArray &replacement,
                                                         const QDateTime &time)
{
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
    if (content == replacement)
        return {true, std::nullopt};
    const HistoryEntry entry{QString(), HistoryKind::Replaced, time, QString(), QString(),
                             QFileInfo(path).absoluteFilePath()};
    const auto kept = store(entry, content);
    return {kept.has_value(), kept};
}

std::optional<HistoryEntry> ModuleHistory::store(HistoryEntry entry, const QByteArray &content)
{
    if (m_folder.isEmpty() || !preparePrivateFolder(m_folder))
        return std::nullopt;
    entry.filePath = freeSettingsPath(QDir(m_folder), entry.time, entry.kind);
    // The note goes first: a settings file is listed only once both are whole.
    if (!writePrivateFile(notePath(entry.filePath), noteContent(entry)))
        return std::nullopt;
    if (!writePrivateFile(entry.filePath, content)) {
        QFile::remove(notePath(entry.filePath));
        return std::nullopt;
    }
    dropOldest();
    emit changed();
    return entry;
}

QList<HistoryEntry> ModuleHistory::entries() const
{
    QList<HistoryEntry> found;
    const QDir folder(m_folder);
    for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*") + SettingsSuffix}, QDir::Files)) {
        HistoryEntry entry = entryFromName(file);
        readNote(entry);
        found << entry;
    }
    std::sort(found.begin(), found.end(), [](const HistoryEntry &a, const HistoryEntry &b) {
        return a.time != b.time ? a.time > b.time : a.filePath > b.filePath;
    });
    return found;
}

bool ModuleHistory::remove(const HistoryEntry &entry)
{
    const bool removed = removeEntryFiles(entry);
    emit changed();
    return removed;
}

bool ModuleHistory::restore(const HistoryEntry &entry)
{
    const auto kept = content(entry);
    if (entry.kind != HistoryKind::Replaced || !kept)
        return false;
    return keepBeforeReplacing(entry.originalPath, *kept).safe && writeFileAtomically(entry.originalPath, *kept);
}

bool ModuleHistory::load(const HistoryEntry &entry, Configuration &config)
{
    return loadSettingsFile(config, entry.filePath);
}

std::optional<QByteArray> ModuleHistory::content(const HistoryEntry &entry)
{
    QFile file(entry.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

void ModuleHistory::dropOldest()
{
    if (QDir(m_folder).entryList({QStringLiteral("*") + SettingsSuffix}, QDir::Files).size() <= m_maximumEntries)
        return;
    const QList<HistoryEntry> kept = entries();
    for (qsizetype n = m_maximumEntries; n < kept.size(); ++n)
        removeEntryFiles(kept[n]);
}

} // namespace velmaro
