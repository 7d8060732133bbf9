#pragma once

#include "app/services/file_system_error.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <system_error>

// The small pieces every file operation of the destination shares: the system's words for an errno, the failure it
// throws with the path the user sees, and a name as the system takes it.
namespace tarvane::app {

[[nodiscard]] inline QString errnoText(int error)
{
    return QString::fromStdString(std::error_code(error, std::system_category()).message());
}

[[noreturn]] inline void failWith(int error, const QString &path)
{
    throw FileSystemError(errnoText(error), path, error);
}

[[nodiscard]] inline QByteArray native(const QString &name)
{
    return QFile::encodeName(name);
}

} // namespace tarvane::app
