#pragma once

#include <QString>

#include <stdexcept>

namespace tarvane::app {

// A device query that the bridge answered with an error; message is the error's message, or its code.
class DeviceAccessException : public std::runtime_error
{
public:
    explicit DeviceAccessException(QString message)
        : std::runtime_error((QStringLiteral("DeviceAccessException: ") + message).toStdString())
        , m_message(std::move(message))
    {
    }

    [[nodiscard]] const QString &message() const { return m_message; }
    // "DeviceAccessException: " followed by the message.
    [[nodiscard]] QString toString() const { return QString::fromStdString(what()); }

private:
    QString m_message{};
};

} // namespace tarvane::app
