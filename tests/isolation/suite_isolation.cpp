// Every suite keeps to itself, also when its executable is run by hand
// rather than by CTest: none of the machine's serial devices, configuration
// and data folders of its own under the build tree (never the user's), and
// no window on the user's screen. The programs a suite starts inherit it.

#include <QByteArray>
#include <QtGlobal>

#include <cerrno>

namespace {

// A folder given already is kept unless it lies in the user's home: CTest
// gives one under the build tree, a suite its child processes one of their own.
void keepFolderOfTheSuite(const char *variable, const QByteArray &folder)
{
    const QByteArray given = qgetenv(variable);
    const QByteArray home = qgetenv("HOME");
    const bool inHome = home.isEmpty() || given.startsWith(home + '/') || given == home;
    if (given.isEmpty() || (inHome && !given.startsWith(VELMARO_SUITE_HOMES "/")))
        qputenv(variable, folder);
}

void isolateSuite()
{
    qputenv("VELMARO_SYSTEM_PORTS", "0");
    const QByteArray home = QByteArray(VELMARO_SUITE_HOMES "/") + program_invocation_short_name;
    keepFolderOfTheSuite("XDG_CONFIG_HOME", home + "/config");
    keepFolderOfTheSuite("XDG_DATA_HOME", home + "/data");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(isolateSuite)
