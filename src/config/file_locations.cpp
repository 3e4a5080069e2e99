/*
 * Decides where the program finds the files it ships and where it keeps the user's own files. If a
 * writable setup file sits beside the program, every user path moves into the program folder.
 * Shipped files are looked for beside the program first, then in an installed data folder reached
 * through a relative path fixed at build time. User folders come from QStandardPaths plus a
 * "velmaro" subfolder, or are empty when the platform gives no usable home, and each path built on
 * them passes that emptiness on. Preferences live in an ini file through short-lived QSettings
 * objects, and a portable copy also moves Qt's own user settings beside itself.
 */
#include "file_locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

namespace velmaro {

namespace {

// QT_LOGGING_RULES="velmaro.files.debug=true" names every file as it is chosen.
Q_LOGGING_CATEGORY(filesLog, "velmaro.files", QtInfoMsg)

const QString LastFolderKey = QStringLiteral("pliki/ostatni_folder");
// Both keys sit in the "historia" group of velmaro.ini; they are read trimmed, and storing a blank
// value removes them.
const QString InstallerKey = QStringLiteral("historia/instalator");
const QString TeamFolderKey = QStringLiteral("historia/folder_zespolu");

// The installed tree's data folder, seen from the folder of the programs.
constexpr auto InstalledDataFromProgram = VELMARO_DATA_FROM_PROGRAM;

// Without a home folder the platform names one at the filesystem root
// ("/.local/share"): nothing of the user's belongs there.
QString folderFor(QStandardPaths::StandardLocation location)
{
    const QString base = QDir::cleanPath(QStandardPaths::writableLocation(location));
    const QString root = QDir::rootPath();
    // Four cases are rejected: no location at all, a bare ".", the root itself, and a hidden
    // folder straight under the root such as "/.local/share".
    if (base.isEmpty() || base == u"." || QDir(base).isRoot() || base.startsWith(root + u'.'))
        return QString();
    return base + QStringLiteral("/velmaro");
}

// Logs the path at debug level, marked "(missing)" when absent, and returns it unchanged so it can
// wrap a return expression.
QString chosen(const char *role, const QString &path)
{
    qCDebug(filesLog).noquote() << role << path << (QFileInfo::exists(path) ? "" : "(missing)");
    return path;
}

} // namespace

FileLocations FileLocations::ofThisProgram()
{
    // Reads the folder from the application object, so that object must exist first.
    return FileLocations(QCoreApplication::applicationDirPath());
}

// A relative folder is resolved against the current working directory once, here, so later joins
// do not depend on where the process later moves.
FileLocations::FileLocations(const QString &programFolder)
    : m_programFolder(QDir::cleanPath(QDir(programFolder).absolutePath()))
{
}

QString FileLocations::shippedFile(const QString &name) const
{
    const QDir program(m_programFolder);
    const QString beside = program.filePath(name);
    // cleanPath folds any ".." in the relative data path, so the result is one plain absolute
    // path.
    const QString installed = QDir::cleanPath(program.filePath(QLatin1String(InstalledDataFromProgram) + QLatin1Char('/') + name));
    // The installed copy wins only when the file is missing beside the program and present in the
    // data folder; when neither exists the path beside the program is returned.
    return chosen("shipped", !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside);
}

bool FileLocations::isPortable() const
{
    const QFileInfo beside(QDir(m_programFolder).filePath(QLatin1String(SetupFileName)));
    // A read-only setup.txt beside an installed program is not enough: the user folders stay in
    // use then.
    return beside.isFile() && beside.isWritable();
}

QString FileLocations::userConfigFolder() const
{
    // In portable mode both user folders are the program folder, so setup, preferences, manual,
    // history and recovery files all land beside the program.
    return isPortable() ? m_programFolder : folderFor(QStandardPaths::GenericConfigLocation);
}

QString FileLocations::userDataFolder() const
{
    return isPortable() ? m_programFolder : folderFor(QStandardPaths::GenericDataLocation);
}

QString FileLocations::setupFile() const
{
    const QString folder = userConfigFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QLatin1String(SetupFileName));
}

QString FileLocations::setupFileToRead() const
{
    const QString own = setupFile();
    // An empty own path, as without a home folder, falls straight to the shipped default.
    return chosen("setup", !own.isEmpty() && QFileInfo::exists(own) ? own : shippedFile(QLatin1String(SetupFileName)));
}

bool FileLocations::prepareSetupFile() const
{
    const QString own = setupFile();
    if (own.isEmpty())
        return false;
    // An existing copy is kept as it is and never overwritten by the default.
    if (QFileInfo::exists(own))
        return true;
    // mkpath also returns true when the folder already exists; the folder has to exist before
    // QFile::copy can place the file.
    if (!QDir().mkpath(userConfigFolder()))
        return false;
    const QString shipped = shippedFile(QLatin1String(SetupFileName));
    if (!QFileInfo::exists(shipped))
        return false;
    // The copy keeps the shipped file's read-only mode; the user's own must take the port dialog's choice.
    const bool copied = QFile::copy(shipped, own)
                        && QFile::setPermissions(own, QFile::permissions(own) | QFile::ReadOwner | QFile::WriteOwner);
    // The log line is written whether or not the copy worked.
    qCDebug(filesLog).noquote() << "seeded" << own << "from" << shipped << (copied ? "" : "(failed)");
    return copied;
}

QString FileLocations::manualToOpen() const
{
    const QString downloaded = downloadedManual();
    // Without a home folder the downloaded path is empty, and the shipped manual is used.
    return chosen("manual", !downloaded.isEmpty() && QFileInfo::exists(downloaded) ? downloaded : shippedFile(QLatin1String(ManualFileName)));
}

QString FileLocations::downloadedManual() const
{
    const QString folder = userDataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QLatin1String(ManualFileName));
}

QString FileLocations::historyFolder() const
{
    const QString folder = userDataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("historia"));
}

QString FileLocations::recoveryFolder() const
{
    return QDir(userDataFolder()).filePath(QStringLiteral("odzyskiwanie"));
}

QString FileLocations::documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the documents location is missing or is not a directory.
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace velmaro

namespace velmaro {

QString FileLocations::preferencesFile() const
{
    const QString folder = userConfigFolder();
    // velmaro.ini shares the config folder with setup.txt, so a portable copy keeps it beside the
    // program too.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("velmaro.ini"));
}

QString FileLocations::lastFolder() const
{
    const QString file = preferencesFile();
    const QString folder = file.isEmpty() ? QString() : QSettings(file, QSettings::IniFormat).value(LastFolderKey).toString();
    // A remembered folder that has since been deleted gives the documents folder again.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : documentsFolder();
}

void FileLocations::rememberFolder(const QString &folder) const
{
    const QString file = preferencesFile();
    if (file.isEmpty())
        return;
    QSettings preferences(file, QSettings::IniFormat);
    // The folder is stored absolute, so a relative one is not later read against another working
    // directory.
    preferences.setValue(LastFolderKey, QDir(folder).absolutePath());
}

QString FileLocations::preference(const QString &key) const
{
    const QString file = preferencesFile();
    return file.isEmpty() ? QString() : QSettings(file, QSettings::IniFormat).value(key).toString().trimmed();
}

bool FileLocations::setPreference(const QString &key, const QString &value) const
{
    const QString file = preferencesFile();
    if (file.isEmpty())
        return false;
    QSettings preferences(file, QSettings::IniFormat);
    // Whitespace-only values remove the key rather than store blanks, which the reader would trim
    // to empty anyway.
    if (value.trimmed().isEmpty())
        preferences.remove(key);
    else
        preferences.setValue(key, value.trimmed());
    // sync writes the file now, so the returned status reports a failed write to the caller.
    preferences.sync();
    return preferences.status() == QSettings::NoError;
}

QString FileLocations::installerName() const
{
    return preference(InstallerKey);
}

bool FileLocations::setInstallerName(const QString &name) const
{
    return setPreference(InstallerKey, name);
}

QString FileLocations::teamFolder() const
{
    return preference(TeamFolderKey);
}

bool FileLocations::setTeamFolder(const QString &folder) const
{
    // The team folder is stored absolute, and a blank one clears the setting.
    return setPreference(TeamFolderKey, folder.trimmed().isEmpty() ? QString() : QDir(folder.trimmed()).absolutePath());
}

#ifdef Q_OS_WIN
namespace {

const QString UserSoftwareKey = QStringLiteral("HKEY_CURRENT_USER\\Software");
const QString QtOrganization = QStringLiteral("QtProject");
// Where QSettings(UserScope, "QtProject") writes.
const QString QtUserValuesKey = UserSoftwareKey + QStringLiteral("\\QtProject\\OrganizationDefaults");

// allKeys returns keys with their group paths, so the map holds the whole tree flat and can be
// written back by setValue.
QVariantMap allValues(const QSettings &settings)
{
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// Clearing first removes keys that are not in values; taking an rvalue lets a temporary QSettings
// be passed, which writes as it is destroyed.
void replaceAllValues(QSettings &&settings, const QVariantMap &values)
{
    settings.clear();
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        settings.setValue(value.key(), value.value());
}

bool hasQtKey()
{
    // Tells whether the "QtProject" key exists at all, which a map of its values alone cannot
    // show.
    return QSettings(UserSoftwareKey, QSettings::NativeFormat).childGroups().contains(QtOrganization);
}

// The key is shared by every Qt program of the user: what was there before
// comes back as it was, and a key that was not there goes.
void putBackHostQtSettings(bool hadKey, const QVariantMap &values)
{
    if (!hadKey)
        QSettings(UserSoftwareKey, QSettings::NativeFormat).remove(QtOrganization);
    else
        replaceAllValues(QSettings(QtUserValuesKey, QSettings::NativeFormat), values);
}

} // namespace
#endif

void FileLocations::keepQtSettingsBesideAPortableCopy() const
{
    if (!isPortable())
        return;
#ifdef Q_OS_WIN
    // The file dialog writes through QSettings(UserScope, "QtProject"), which
    // on Windows is the registry whatever path or default format is set.
    // While the program runs the key holds the portable copy's state; as it
    // ends, that state goes back beside the program and the host's comes back.
    const QString ownFile = QDir(m_programFolder).filePath(QStringLiteral("QtProject.ini"));
    const bool hostHadKey = hasQtKey();
    const QVariantMap hostValues = allValues(QSettings(QtUserValuesKey, QSettings::NativeFormat));
    const QVariantMap ownValues = allValues(QSettings(ownFile, QSettings::IniFormat));
    // On the first run there is no own file yet, and the host's values stay in use.
    if (!ownValues.isEmpty())
        replaceAllValues(QSettings(QtUserValuesKey, QSettings::NativeFormat), ownValues);
    // Everything the handler needs is captured by value, since it runs at quit after this method
    // has returned.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [=] {
        const QVariantMap used = allValues(QSettings(QtUserValuesKey, QSettings::NativeFormat));
        // If the session changed nothing, neither the ini file nor the registry is written.
        if (used == hostValues && hasQtKey() == hostHadKey)
            return;
        replaceAllValues(QSettings(ownFile, QSettings::IniFormat), used);
        putBackHostQtSettings(hostHadKey, hostValues);
    });
#else
    // There the native format is an ini file, whose folder this moves.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_programFolder);
#endif
}

} // namespace velmaro
