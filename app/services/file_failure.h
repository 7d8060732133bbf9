#pragma once

#include <QString>

#include <stdexcept>

namespace tarvane::app {

// One file could not be copied or did not verify; the run logs it as failed and goes on with the next unit.
class FileFailure : public std::runtime_error
{
public:
    explicit FileFailure(QString message) : std::runtime_error(message.toStdString()), m_message(std::move(message)) {}

    // The log's detail text, e.g. "copy failed: device not connected".
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tarvane::app
