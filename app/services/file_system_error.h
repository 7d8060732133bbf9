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

    // The destination's path no longer leads to the folder a run opened (renamed, removed, replaced), or its
    // staging folder was replaced: the run stops. Its text is the message the user reads.
    static FileSystemError destinationMoved(QString path);

    // No room left on the file system (or in the user's quota).
    bool isNoSpace() const;
    bool isDestinationMoved() const;
    bool isReadOnly() const;
    // A failure that no other file of the run could escape: no space, a read-only or failing disk, a destination
    // that moved.
    bool affectsWholeDestination() const;

    // "No space left on device: /home/ana/Pictures/transfer-log-20240501-101500.csv"
    QString text() const;

private:
    QString m_systemMessage;
    QString m_path;
    int m_errorNumber;
};

} // namespace tarvane::app
