#include "app/services/file_system_error.h"

#include <cerrno>

using namespace Qt::StringLiterals;

namespace tarvane::app {

FileSystemError::FileSystemError(QString systemMessage, QString path, int errorNumber)
    : std::runtime_error((systemMessage + u": "_s + path).toStdString())
    , m_systemMessage(std::move(systemMessage))
    , m_path(std::move(path))
    , m_errorNumber(errorNumber)
{
}

bool FileSystemError::isNoSpace() const
{
    return m_errorNumber == ENOSPC || m_errorNumber == EDQUOT;
}

bool FileSystemError::affectsWholeDestination() const
{
    return isNoSpace() || m_errorNumber == EROFS || m_errorNumber == EIO;
}

QString FileSystemError::text() const
{
    return m_systemMessage + u": "_s + m_path;
}

} // namespace tarvane::app
