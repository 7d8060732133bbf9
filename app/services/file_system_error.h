#pragma once

#include <QString>

#include <stdexcept>

namespace tarvane::app {

// A local file operation failed: the operating system's own message and the path it was about.
class FileSystemError : public std::runtime_error
{
public:
    FileSystemError(QString systemMessage, QString path);

    const QString &systemMessage() const { return m_systemMessage; }
    const QString &path() const { return m_path; }

    // "No space left on device: /home/ana/Pictures/transfer-log-20240501-101500.csv"
    QString text() const;

private:
    QString m_systemMessage;
    QString m_path;
};

} // namespace tarvane::app
