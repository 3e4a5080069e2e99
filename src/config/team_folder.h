#pragma once

#include <QString>
#include <QStringList>

namespace velmaro {

// The folder a team shares its history through (an SMB share, a NAS, a
// synced folder). Each installation writes only into a subfolder of its own
// there, each entry a file written whole under a temporary name and then
// renamed, so any number of computers publish at once with no lock and a
// sync service never sees two writers of one file. Entries wait in the local
// history while the folder cannot be reached and go out when it can.
class TeamFolder {
public:
    // VELMARO_TEAM_FOLDER for this run, else the folder set in "Historia"
    // or with velmaro-cli history --team-folder; empty: none.
    static QString configured();

    TeamFolder(QString teamFolder, QString historyFolder);
    QString path() const { return m_team; }
    // This installation's subfolder: named once (computer and a random
    // part) and remembered in the local history folder.
    QString ownSubfolder() const;
    // The subfolders of the other installations.
    QStringList otherSubfolders() const;
    // The names of the entry files in a folder of the team, in no order.
    static QStringList entryNames(const QString &folder);

    struct Published {
        int sent = 0;
        int waiting = 0;   // own entries not in the team folder yet
        QString problem;   // why some wait, in the user's words; empty when none do
    };
    // Sends the own entries the team folder does not have yet, those of
    // earlier versions packed into one file each first.
    Published publish() const;
    // How many own entries wait to be sent, as this installation knows
    // without reaching the folder.
    int waiting() const;

private:
    // The own entries not among the names there.
    QStringList missingFrom(const QStringList &there) const;
    QStringList recordedAsSent() const;
    void recordSent(const QString &name) const;

    QString m_team;
    QString m_history;
};

} // namespace velmaro
