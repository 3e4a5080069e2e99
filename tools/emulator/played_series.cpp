/*
 * Tracks which module of a series is on the line. On each arrival it overwrites the shared Module
 * with a fresh, cleared one. The caller reports commands and closed port sessions, waits until
 * nextChangeNs and then calls advance, which does one leave or come step per call.
 */
#include "played_series.h"

namespace velmaro {

PlayedSeries::PlayedSeries(Module &module, Module::Settings settings, Plan plan)
    : module(module)
    , settings(std::move(settings))
    , plan(std::move(plan))
{
    // Module 1 starts cleared with its own settings, in place of whatever module held before.
    if (isPlayed())
        module = Module(settingsOf(number));
}

Module::Settings PlayedSeries::settingsOf(int moduleNumber) const
{
    Module::Settings own = settings;
    // A module refuses passwords if --refuse is given or if its own number is listed.
    own.refusePasswords = own.refusePasswords || plan.refusing.contains(moduleNumber);
    return own;
}

void PlayedSeries::commandReceived(const QByteArray &command)
{
    if (!isPlayed() || !command.startsWith("pass "))
        return;
    // The tool is working with this module again: it stays.
    sessionGavePassword = true;
    changeAtNs = -1;
}

void PlayedSeries::sessionClosed(qint64 nowNs)
{
    // Only a closed session that gave a password starts the stay timer. Without a series,
    // sessionGavePassword is never set.
    if (!present || !sessionGavePassword)
        return;
    sessionGavePassword = false;
    changeAtNs = nowNs + std::chrono::nanoseconds(plan.stay).count();
}

qint64 PlayedSeries::nextChangeNs() const
{
    return changeAtNs;
}

PlayedSeries::Change PlayedSeries::advance(qint64 nowNs)
{
    if (changeAtNs < 0 || nowNs < changeAtNs)
        return Change::None;
    if (present) {
        present = false;
        // After the last module the line stays empty.
        changeAtNs = number < plan.count ? nowNs + std::chrono::nanoseconds(plan.away).count() : -1;
        return Change::Left;
    }
    ++number;
    present = true;
    changeAtNs = -1;
    module = Module(settingsOf(number));
    return Change::Came;
}

} // namespace velmaro
