#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmaro {

class Configuration;
class ModuleHistory;
class ModuleSession;
class UserInterface;
struct ModuleConfig;
struct SeriesModule;

// The handover sheet of a module written: the file's path, or why not.
struct SheetWritten {
    QString path;
    QString failure;  // in the user's words; empty when written
};
// Writes the sheet of a module that succeeded: the settings sent, and whether
// a read-back found exactly them.
using SeriesSheetWriter = std::function<SheetWritten(const SeriesModule &module, const ModuleConfig &sent, bool verified)>;

struct SeriesOptions {
    QString name;      // carried by every history entry of the series
    int port = 0;
    int count = 0;     // 0: until stopped
    bool verify = false;
    bool setClock = false;
    int pollMs = 1000;  // between the starts of two looks for a module on the port
    QString reportPath;  // the CSV report, rewritten after each module; empty: none
    SeriesSheetWriter writeSheet;  // empty: no sheets
};

// One module of a series, as its row shows it.
struct SeriesModule {
    enum class State { Running, Succeeded, Failed };

    int number = 0;
    QString label;
    QDateTime started;
    qint64 durationMs = 0;
    State state = State::Running;
    bool programmed = false;  // the module confirmed its programming
    QString result;        // "zaprogramowany", or what went wrong
    QString verification;  // empty when not asked for
    QString message;       // the module's closing message, on one line
    QString sheet;         // the handover sheet's file name, or why it was not written
};

// One settings file into module after module on one port. The access
// password is asked once. A module is there when it answers the clock read
// (no password, changes nothing), whatever its clock says; a port that cannot
// be used says nothing of the module and is only reported. All of a module's
// steps go out in one port session, from the look that found it; once it is
// done, the next one is taken only after a look has gone unanswered, so no
// module is programmed twice by accident. A failed module does not end the
// series. Every operation is kept in the history with the series' name and
// the module's number and label.
class SeriesRun : public QObject {
    Q_OBJECT
public:
    enum class Phase { AskingPassword, AwaitingModule, Programming, AwaitingRemoval, Ended };

    // The settings are sent as they are when each module's programming starts.
    SeriesRun(Configuration &settings, ModuleHistory &history, UserInterface &ui, SeriesOptions options,
              QObject *parent = nullptr);
    ~SeriesRun() override;

    ModuleSession &session();
    const SeriesOptions &options() const;
    Phase phase() const;
    const QList<SeriesModule> &modules() const;
    int succeeded() const;
    int failed() const;
    // Modules still to come; -1 when the series has no count.
    int remaining() const;
    bool wasStopped() const;
    bool wasCancelled() const;  // ended at the password, before any module

    // The label the next module to be programmed gets.
    void setNextLabel(const QString &label);

    void start();
    // Ends the series: while waiting at once; while a module is programmed,
    // its operation is interrupted, never leaving half a command, and the
    // series ends when it has.
    void stop();

signals:
    void phaseChanged(velmaro::SeriesRun::Phase phase);
    // A row was added (Running) or its module ended.
    void moduleChanged(int index);
    // What the series could not write (a module's sheet, the report), for the
    // user to know; the series goes on.
    void warning(const QString &text);
    // What the series sees while it waits, when it changes: a port it cannot
    // use, a module still plugged in; empty once it has passed.
    void notice(const QString &text);
    void finished();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// "Moduł 3 gotowy – odłącz go i podłącz następny" and the like; empty when the phase has no text.
QString seriesPhaseText(const SeriesRun &run);
// A new series' name: the settings file's name (or "Seria") and the time to
// the second, with " (2)", " (3)"... when the history already knows it.
QString defaultSeriesName(const QString &fileBaseName, const ModuleHistory &history,
                          const QDateTime &now = QDateTime::currentDateTime());
// "Seria: gotowe 2, nieudane 1, pozostało 0".
QString seriesSummary(const SeriesRun &run);

// The series report: CSV, UTF-8 with a byte-order mark, fields between ';',
// one row per module under a header, rewritten whole as each module starts
// and at each of its steps, so a crash loses no row. The sheet's column only
// when the series writes sheets.
QByteArray seriesReportCsv(const QList<SeriesModule> &modules, bool withSheets);

} // namespace velmaro
