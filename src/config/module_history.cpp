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
// The user's limit by age, beside the entries.
const QString LimitFileName = QStringLiteral("limit_wieku.json");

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
    entry.series = fields.value(QStringLiteral("seria")).toString();
    entry.seriesNumber = fields.value(QStringLiteral("numer")).toInt();
    entry.label = fields.value(QStringLiteral("etykieta")).toString();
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
    if (!entry.series.isEmpty()) {
        fields.insert(QStringLiteral("seria"), entry.series);
        fields.insert(QStringLiteral("numer"), entry.seriesNumber);
    }
    if (!entry.label.isEmpty())
        fields.insert(QStringLiteral("etykieta"), entry.label);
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

ModuleHistory::ModuleHistory(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder)) {}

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
    HistoryEntry entry;
    entry.kind = HistoryKind::Replaced;
    entry.time = time;
    entry.originalPath = QFileInfo(path).absoluteFilePath();
    const auto kept = store(entry, content);
    return {kept.has_value(), kept};
}

std::optional<HistoryEntry> ModuleHistory::store(HistoryEntry entry, const QByteArray &content)
{
    if (m_folder.isEmpty() || !preparePrivateFolder(m_folder))
        return std::nullopt;
    if (m_seriesMark) {
        entry.series = m_seriesMark->series;
        entry.seriesNumber = m_seriesMark->number;
        entry.label = m_seriesMark->label;
    }
    entry.filePath = freeSettingsPath(QDir(m_folder), entry.time, entry.kind);
    // The note goes first: a settings file is listed only once both are whole.
    if (!writePrivateFile(notePath(entry.filePath), noteContent(entry)))
        return std::nullopt;
    if (!writePrivateFile(entry.filePath, content)) {
        QFile::remove(notePath(entry.filePath));
        return std::nullopt;
    }
    if (const auto days = ageLimitDays())
        dropOlderThan(*days, QDateTime::currentDateTime());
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

std::optional<int> ModuleHistory::ageLimitDays() const
{
    QFile settings(QDir(m_folder).filePath(LimitFileName));
    if (!settings.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonValue days = QJsonDocument::fromJson(settings.read(4096)).object().value(QStringLiteral("limit_dni"));
    if (!days.isDouble() || days.toInt() < 1)
        return std::nullopt;
    return days.toInt();
}

bool ModuleHistory::setAgeLimitDays(std::optional<int> days, const QDateTime &now)
{
    if (m_folder.isEmpty() || !preparePrivateFolder(m_folder))
        return false;
    const QString path = QDir(m_folder).filePath(LimitFileName);
    if (!days)
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (!writePrivateFile(path, QJsonDocument(QJsonObject{{QStringLiteral("limit_dni"), *days}}).toJson()))
        return false;
    dropOlderThan(*days, now);
    emit changed();
    return true;
}

// By the time in the file name: the notes need not be read.
QList<HistoryEntry> ModuleHistory::entriesOlderThan(int days, const QDateTime &now) const
{
    const QDateTime bound = now.addDays(-days);
    QList<HistoryEntry> old;
    for (const QFileInfo &file : QDir(m_folder).entryInfoList({QStringLiteral("*") + SettingsSuffix}, QDir::Files)) {
        const HistoryEntry entry = entryFromName(file);
        if (entry.time < bound)
            old << entry;
    }
    return old;
}

int ModuleHistory::olderThan(int days, const QDateTime &now) const
{
    return int(entriesOlderThan(days, now).size());
}

void ModuleHistory::dropOlderThan(int days, const QDateTime &now)
{
    for (const HistoryEntry &entry : entriesOlderThan(days, now))
        removeEntryFiles(entry);
}

} // namespace velmaro
