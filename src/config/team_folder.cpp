#include "team_folder.h"

#include "file_locations.h"
#include "module_history.h"
#include "private_files.h"
#include "text_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryFile>

namespace velmaro {

namespace {

const QString InstallationFileName = QStringLiteral("instalacja.json");
// The entries sent so far, one name a line: how many wait is known also
// while the team folder cannot be reached.
const QString SentFileName = QStringLiteral("wyslane.txt");
const QString SubfolderKey = QStringLiteral("podfolder");
// Entries of this version only: earlier ones are two files, which a reader
// could meet half sent.
const QString EntryPattern = QStringLiteral("*.wpis");

// "laptop-2-3f9a01c2": the computer for people, the random part so that
// two computers of one name never share a subfolder.
QString newSubfolderName()
{
    QString machine = QSysInfo::machineHostName();
    machine.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    if (machine.isEmpty())
        machine = QStringLiteral("komputer");
    return QStringLiteral("%1-%2").arg(machine).arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

QString subfolderNamedIn(const QString &file)
{
    QFile kept(file);
    if (!kept.open(QIODevice::ReadOnly))
        return {};
    const QString name = QJsonDocument::fromJson(kept.read(4096)).object().value(SubfolderKey).toString();
    // A name only, never a way out of the team folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
        return {};
    return name;
}

} // namespace

QStringList TeamFolder::entryNames(const QString &folder)
{
    return QDir(folder).entryList({EntryPattern}, QDir::Files);
}

QString TeamFolder::configured()
{
    const QString chosen = qEnvironmentVariable("VELMARO_TEAM_FOLDER").trimmed();
    return chosen.isEmpty() ? FileLocations::ofThisProgram().teamFolder() : chosen;
}

TeamFolder::TeamFolder(QString teamFolder, QString historyFolder)
    : m_team(std::move(teamFolder)), m_history(std::move(historyFolder))
{
}

QString TeamFolder::ownSubfolder() const
{
    const QString file = QDir(m_history).filePath(InstallationFileName);
    if (const QString name = subfolderNamedIn(file); !name.isEmpty())
        return name;
    if (!preparePrivateFolder(m_history))
        return {};
    // Two programs of one installation starting at once agree on one name:
    // the first rename wins, as a rename never replaces a file here.
    QTemporaryFile named(file + QStringLiteral(".XXXXXX"));
    named.setAutoRemove(true);
    if (!named.open() || !named.write(QJsonDocument(QJsonObject{{SubfolderKey, newSubfolderName()}}).toJson())
        || !named.flush())
        return {};
    named.close();
    if (QFile::rename(named.fileName(), file))
        named.setAutoRemove(false);
    return subfolderNamedIn(file);
}

QStringList TeamFolder::otherSubfolders() const
{
    QStringList others = QDir(m_team).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    others.removeAll(ownSubfolder());
    return others;
}

QStringList TeamFolder::missingFrom(const QStringList &there) const
{
    const QSet<QString> sent(there.begin(), there.end());
    QStringList missing;
    for (const QString &name : entryNames(m_history)) {
        if (!sent.contains(name))
            missing << name;
    }
    return missing;
}

QStringList TeamFolder::recordedAsSent() const
{
    QFile record(QDir(m_history).filePath(SentFileName));
    if (!record.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void TeamFolder::recordSent(const QString &name) const
{
    QFile record(QDir(m_history).filePath(SentFileName));
    if (record.open(QIODevice::Append | QIODevice::Text))
        record.write(name.toUtf8() + '\n');
}

TeamFolder::Published TeamFolder::publish() const
{
    Published published;
    if (m_team.isEmpty())
        return published;
    // Entries of earlier versions go out as one file each, as the others do.
    ModuleHistory(m_history).packOldEntries();
    const QString subfolder = ownSubfolder();
    const QString own = QDir(m_team).filePath(subfolder);
    if (subfolder.isEmpty() || !QFileInfo(m_team).isDir() || !QDir().mkpath(own)) {
        published.waiting = int(missingFrom(recordedAsSent()).size());
        published.problem = QStringLiteral("Folder zespołu %1 jest niedostępny.").arg(QDir::toNativeSeparators(m_team));
        return published;
    }
    const QStringList missing = missingFrom(entryNames(own));
    for (const QString &name : missing) {
        QFile local(QDir(m_history).filePath(name));
        if (!local.open(QIODevice::ReadOnly))
            continue;
        // Whole or not at all: the others never read half an entry.
        const FileWrite written = writeFileAtomically(QDir(own).filePath(name), local.readAll());
        if (!written) {
            published.problem = QStringLiteral("Nie można zapisać w folderze zespołu %1: %2")
                                    .arg(QDir::toNativeSeparators(m_team), written.failure);
            break;
        }
        recordSent(name);
        ++published.sent;
    }
    published.waiting = int(missing.size()) - published.sent;
    return published;
}

int TeamFolder::waiting() const
{
    return m_team.isEmpty() ? 0 : int(missingFrom(recordedAsSent()).size());
}

} // namespace velmaro
