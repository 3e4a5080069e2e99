#pragma once

#include <QByteArray>
#include <QString>

#include "text_files.h"

namespace velmaro {

// Files that hold module passwords, PINs or customers' numbers (the history,
// the copies kept against a crash, traces) are the user's alone: folders
// 0700, files 0600. Windows has no modes to set: the profile is the user's
// already.

// Makes the folder if needed. A folder made before this rule loses what
// others could do with it and keeps what its owner could (a read-only folder
// stays read-only).
bool preparePrivateFolder(const QString &path);
// Written atomically, then readable and writable by the owner alone.
FileWrite writePrivateFile(const QString &path, const QByteArray &content);

} // namespace velmaro
