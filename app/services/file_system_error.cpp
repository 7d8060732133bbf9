#include "app/services/file_system_error.h"

using namespace Qt::StringLiterals;

namespace tarvane::app {

FileSystemError::FileSystemError(QString systemMessage, QString path)
    : std::runtime_error((systemMessage + u": "_s + path).toStdString())
    , m_systemMessage(std::move(systemMessage))
    , m_path(std::move(path))
{
}

QString FileSystemError::text() const
{
    return m_systemMessage + u": "_s + m_path;
}

} // namespace tarvane::app
