#include "recovery_store.h"

#include "file_locations.h"
#include "private_files.h"
#include "text_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace velmaro {

namespace {

const QString CopySuffix = QStringLiteral(".json");
const QString LockSuffix = QStringLiteral(".lock");

// Far more than a copy of 322 short lines takes.
constexpr qint64 LargestCopy = 1024 * 1024;

QByteArray copyContent(const RecoveryCopy &copy)
{
    const QJsonObject fields{
        {QStringLiteral("plik"), copy.filePath},
        {QStringLiteral("czas"), copy.time.toString(Qt::ISODateWithMs)},
        // Base64: the settings file's Windows-1250 bytes exactly.
        {QStringLiteral("ustawienia"), QString::fromLatin1(copy.settings.toBase64())},
    };
    return QJsonDocument(fields).toJson();
}

std::optional<RecoveryCopy> readCopy(const QString &path, const QString &slot)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject fields = QJsonDocument::fromJson(file.read(LargestCopy)).object();
    const QJsonValue settings = fields.value(QStringLiteral("ustawienia"));
    if (!settings.isString())
        return std::nullopt;
    RecoveryCopy copy;
    copy.settings = QByteArray::fromBase64(settings.toString().toLatin1());
    copy.filePath = fields.value(QStringLiteral("plik")).toString();
    copy.time = QDateTime::fromString(fields.value(QStringLiteral("czas")).toString(), Qt::ISODateWithMs);
    if (!copy.time.isValid())
        copy.time = QFileInfo(path).lastModified();
    copy.slot = slot;
    return copy;
}

} // namespace

QString RecoveryStore::defaultFolder() { return FileLocations::ofThisProgram().recoveryFolder(); }

RecoveryStore::RecoveryStore(QString folder) : m_folder(std::move(folder))
{
    // The copies hold the module password and the customers' numbers.
    if (!preparePrivateFolder(m_folder))
        return;
    // The time tells apart two runs that got the same process id.
    m_slot = QStringLiteral("%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(QCoreApplication::applicationPid());
    m_lock = lockSlot(m_slot);
}

RecoveryStore::~RecoveryStore() { clear(); }

QString RecoveryStore::copyPath(const QString &slot) const { return QDir(m_folder).filePath(slot + CopySuffix); }

// nullopt while a running program holds the slot. A lock left by a process
// that is gone is taken over; its age alone never makes it stale, since a
// program may run for days.
std::unique_ptr<QLockFile> RecoveryStore::lockSlot(const QString &slot) const
{
    auto lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(slot + LockSuffix));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

bool RecoveryStore::keep(const RecoveryCopy &copy)
{
    return m_lock && writePrivateFile(copyPath(m_slot), copyContent(copy));
}

void RecoveryStore::clear()
{
    if (m_lock)
        QFile::remove(copyPath(m_slot));
}

std::optional<RecoveryCopy> RecoveryStore::claimLeftCopy()
{
    QSet<QString> found;
    for (const QString &name : QDir(m_folder).entryList({QLatin1Char('*') + CopySuffix, QLatin1Char('*') + LockSuffix},
                                                        QDir::Files | QDir::Hidden))
        found.insert(QFileInfo(name).completeBaseName());
    found.remove(m_slot);

    std::optional<RecoveryCopy> newest;
    std::unique_ptr<QLockFile> newestLock;
    for (const QString &slot : found) {
        if (m_claimed.count(slot))
            continue;
        std::unique_ptr<QLockFile> lock = lockSlot(slot);
        if (!lock)
            continue;
        // A lock alone is a run that had nothing unsaved: its lock goes with
        // this one. A copy that cannot be read is left as it is.
        const std::optional<RecoveryCopy> copy = readCopy(copyPath(slot), slot);
        if (copy && (!newest || copy->time > newest->time)) {
            newest = copy;
            newestLock = std::move(lock);
        }
    }
    if (newest)
        m_claimed[newest->slot] = std::move(newestLock);
    return newest;
}

void RecoveryStore::dropClaimedCopy(const RecoveryCopy &copy)
{
    const auto claimed = m_claimed.find(copy.slot);
    if (claimed == m_claimed.end())
        return;
    QFile::remove(copyPath(copy.slot));
    m_claimed.erase(claimed);
}

int RecoveryStore::runningPrograms() const
{
    int running = m_lock ? 1 : 0;
    for (const QString &name : QDir(m_folder).entryList({QLatin1Char('*') + LockSuffix}, QDir::Files | QDir::Hidden)) {
        const QString slot = QFileInfo(name).completeBaseName();
        if (slot != m_slot && !m_claimed.count(slot) && !lockSlot(slot))
            ++running;
    }
    return running;
}

} // namespace velmaro
