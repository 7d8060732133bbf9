/*
 * Carries a failed file operation's message, path and error number, and sorts failures by that
 * number alone. The predicates compare the stored number, and affectsWholeDestination() combines
 * them with EIO.
 */
#include "app/services/file_system_error.h"

#include <cerrno>

using namespace Qt::StringLiterals;

namespace tarvane::app {

// The base class is initialised before the members, so the text for what() is built while both
// strings are still intact; only then are they moved.
FileSystemError::FileSystemError(QString systemMessage, QString path, int errorNumber)
    : std::runtime_error((systemMessage + u": "_s + path).toStdString())
    , m_systemMessage(std::move(systemMessage))
    , m_path(std::move(path))
    , m_errorNumber(errorNumber)
{
}

namespace {
// Not an error number the system gives for a local file: it marks a destination that moved away.
constexpr int kDestinationMoved = ESTALE;
} // namespace

FileSystemError FileSystemError::destinationMoved(QString path)
{
    return FileSystemError(u"The destination folder was moved or removed during the transfer."_s, std::move(path), kDestinationMoved);
}

bool FileSystemError::isDestinationMoved() const
{
    // An ESTALE handed to the constructor counts as moved too, not just errors made by
    // destinationMoved().
    return m_errorNumber == kDestinationMoved;
}

bool FileSystemError::isReadOnly() const
{
    return m_errorNumber == EROFS;
}

bool FileSystemError::isNoSpace() const
{
    return m_errorNumber == ENOSPC || m_errorNumber == EDQUOT;
}

bool FileSystemError::affectsWholeDestination() const
{
    return isNoSpace() || isReadOnly() || isDestinationMoved() || m_errorNumber == EIO;
}

QString FileSystemError::text() const
{
    return m_systemMessage + u": "_s + m_path;
}

} // namespace tarvane::app
