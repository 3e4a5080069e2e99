#pragma once

#include "cli_bench.h"
#include "config/module_history.h"
#include "support/core_texts.h"
#include "support/program_run.h"

#include <QDir>
#include <QProcessEnvironment>

// velmaro-cli series against velmaro-emu, as the series suites run it.
namespace velmaro::series_bench {

inline constexpr int Port = 8;
inline constexpr int RunMs = 90000;
inline constexpr int ExitInterrupted = 130;
inline const QString SeriesName = QStringLiteral("Osiedle Zielone");

// As on a machine without a display (a terminal over ssh): the sheets are drawn all the same.
inline QProcessEnvironment environmentIn(const QString &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/.data"));
    // As a login session has it (the test's folder is the user's alone), so Qt does not warn.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    for (const char *display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(display));
    return environment;
}

// Modules that leave soon after the tool is done with them and come quickly.
inline QStringList seriesOfModules(int count, const QStringList &more = {})
{
    return QStringList{"--series", QString::number(count), "--series-stay", "1500", "--series-away", "1000"} + more;
}

// Without a setup.txt beside it the program is an installed one, whose
// history is the user's, here the test's own (build/bin is a portable copy).
struct Fixture : CliBench {
    explicit Fixture(const QStringList &emulatorArguments) : CliBench(Port, emulatorArguments)
    {
        QDir().mkpath(path(QStringLiteral("program")));
        QFile::copy(QStringLiteral(VELMARO_BIN_DIR "/velmaro-cli"), program());
    }

    QString program() const { return path(QStringLiteral("program/velmaro-cli")); }
    QString path(const QString &name) const { return folder.filePath(name); }
    QStringList seriesArguments(const QStringList &more) const
    {
        return QStringList{"series", sampleFile, "--port", QString::number(Port), "--password", "1234",
                           "--report", path("raport.csv"), "--name", SeriesName} + more;
    }
    ProgramRun series(const QStringList &more)
    {
        return runProgram(program(), seriesArguments(more), folder.path(), environmentIn(folder.path()), RunMs);
    }
    StartedProgram startSeries(const QStringList &more)
    {
        return StartedProgram(program(), seriesArguments(more), folder.path(), environmentIn(folder.path()));
    }
    // As a spreadsheet set to Polish reads it: UTF-8 after its byte-order mark, fields between ';'.
    QStringList reportLines() const
    {
        QFile report(path("raport.csv"));
        if (!report.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = report.readAll();
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            return {QStringLiteral("(no byte-order mark)")};
        return QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QList<HistoryEntry> history() const
    {
        return ModuleHistory(path(QStringLiteral(".data/velmaro/historia"))).entries();
    }
};

// What the modules got, the clock reads that look for them left out.
inline QList<QByteArray> commandsBesidesLooking(const Emulator &emulator)
{
    QList<QByteArray> commands = emulator.receivedCommands();
    commands.removeAll("U");
    return commands;
}

} // namespace velmaro::series_bench
