#pragma once

#include <QString>

namespace tarvane::app {

// One connected portable device, as the host lists it.
class DeviceInfo
{
public:
    DeviceInfo(QString id, QString friendlyName, bool isApple)
        : m_id(std::move(id))
        , m_friendlyName(std::move(friendlyName))
        , m_isApple(isApple)
    {
    }

    // Passed back as "id" in every request about this device.
    [[nodiscard]] const QString &id() const { return m_id; }
    [[nodiscard]] const QString &friendlyName() const { return m_friendlyName; }
    [[nodiscard]] bool isApple() const { return m_isApple; }

    friend bool operator==(const DeviceInfo &, const DeviceInfo &) = default;

private:
    QString m_id{};
    QString m_friendlyName{};
    bool m_isApple = false;
};

} // namespace tarvane::app
