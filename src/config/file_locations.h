#pragma once

#include <QString>

namespace velmaro {

// Where the program's files live. Files it only reads come with the program:
// beside it (a build tree, a Windows installation, an unpacked zip) or in the
// data folder of an installed tree. Files it writes belong to the user, in
// the platform's configuration and data folders, unless a setup.txt beside
// the program can be written: then that folder is the user's own copy and
// everything stays in it.
class FileLocations {
public:
    static constexpr auto SetupFileName = "setup.txt";
    static constexpr auto HelpTextsFileName = "pomoc_mini.txt";
    static constexpr auto ManualFileName = "instrukcja_mini.pdf";

    // The files of the running program.
    static FileLocations ofThisProgram();
    explicit FileLocations(const QString &programFolder);

    // A file shipped with the program: beside it, else in the installed
    // data folder; the path beside it when neither exists.
    QString shippedFile(const QString &name) const;
    QString helpTexts() const { return shippedFile(QLatin1String(HelpTextsFileName)); }

    // A setup.txt beside the program that can be written.
    bool isPortable() const;
    // The setup.txt that the port dialog writes; empty without a home folder.
    QString setupFile() const;
    // The user's setup.txt when there is one, else the shipped default.
    QString setupFileToRead() const;
    // Gives a user without a setup.txt a copy of the shipped default and the
    // folder that holds it; false when that could not be done.
    bool prepareSetupFile() const;

    // A downloaded manual when there is one, else the shipped manual.
    QString manualToOpen() const;
    // Where a downloaded manual goes; empty without a home folder.
    QString downloadedManual() const;

    // The history of reads and programmings: customers' numbers, so a
    // portable copy keeps it beside itself and leaves nothing on the host;
    // empty without a home folder. Nothing the program writes for the user
    // (setup.txt, the manual, the history) is put at the filesystem root.
    QString historyFolder() const;
    // Copies of unsaved settings, for the same reason beside a portable copy.
    QString recoveryFolder() const;

    // Where the file dialogs start before the user has chosen a folder.
    static QString documentsFolder();
    // The folder of the file last chosen in a file dialog, also after a
    // restart (kept in velmaro.ini beside the user's setup.txt); the
    // documents folder before the first choice or once it is gone.
    QString lastFolder() const;
    void rememberFolder(const QString &folder) const;
    // The installer's name set in "Historia" (kept in velmaro.ini); empty
    // when none is set. false when it could not be kept.
    QString installerName() const;
    bool setInstallerName(const QString &name) const;
    // The team's shared history folder set in "Historia" or with
    // velmaro-cli history --team-folder; empty when none is set.
    QString teamFolder() const;
    bool setTeamFolder(const QString &folder) const;

    // A portable copy promises to leave nothing on the host: what Qt keeps
    // for the user by itself (the file dialogs' state, under "QtProject")
    // is kept in a file beside it, not the user's configuration folder; on
    // Windows the registry holds it only while the program runs and is left
    // as it was found when the program ends. Called once, after the
    // application object is made and before any such settings are written.
    void keepQtSettingsBesideAPortableCopy() const;

private:
    QString userConfigFolder() const;
    QString preferencesFile() const;
    QString preference(const QString &key) const;
    bool setPreference(const QString &key, const QString &value) const;
    QString userDataFolder() const;

    QString m_programFolder;
};

} // namespace velmaro
