#pragma once

#include <QString>

#include <stdexcept>

namespace tarvane::app {

// A local file operation failed: the operating system's own message and the path it was about.
class FileSystemError : public std::runtime_error
{
public:
    // errorNumber: the errno behind it, 0 when unknown.
    FileSystemError(QString systemMessage, QString path, int errorNumber = 0);

    const QString &systemMessage() const { return m_systemMessage; }
    const QString &path() const { return m_path; }
    int errorNumber() const { return m_errorNumber; }

    // No room left on the file system (or in the user's quota).
    bool isNoSpace() const;
    // A failure that no other file of the run could escape: no space, a read-only or failing disk.
    bool affectsWholeDestination() const;

    // "No space left on device: /home/ana/Pictures/transfer-log-20240501-101500.csv"
    QString text() const;

private:
    QString m_systemMessage;
    QString m_path;
    int m_errorNumber;
};

} // namespace tarvane::app
