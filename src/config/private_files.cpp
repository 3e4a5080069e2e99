/*
 * Makes folders and files accessible to their owner only: a folder keeps its owner's bits and
 * loses everyone else's, and a file is written atomically, then set to owner read and write. On
 * Windows the mode step does nothing and counts as done.
 */
#include "private_files.h"

#include "text_files.h"

#include <QDir>
#include <QFile>

namespace velmaro {

namespace {

bool keepOwnerOnly(const QString &path, QFile::Permissions owner)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    Q_UNUSED(owner);
    return true;
#else
    return QFile::setPermissions(path, owner);
#endif
}

constexpr QFile::Permissions OwnerBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

bool preparePrivateFolder(const QString &path)
{
    // When mkpath fails, no mode is changed and the result is false.
    return QDir().mkpath(path) && keepOwnerOnly(path, QFile::permissions(path) & OwnerBits);
}

FileWrite writePrivateFile(const QString &path, const QByteArray &content)
{
    FileWrite written = writeFileAtomically(path, content);
    if (written && !keepOwnerOnly(path, QFile::ReadOwner | QFile::WriteOwner))
        written.failure = QStringLiteral("nie można odebrać innym prawa do jego odczytu");
    return written;
}

} // namespace velmaro
