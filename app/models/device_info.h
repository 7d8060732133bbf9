#pragma once

#include <QString>

namespace tarvane::app {

// One connected portable device, as the host lists it.
class DeviceInfo
{
public:
    DeviceInfo(QString id, QString friendlyName, bool isApple, QString model = {})
        : m_id(std::move(id))
        , m_friendlyName(std::move(friendlyName))
        , m_isApple(isApple)
        , m_model(std::move(model))
    {
    }

    // Passed back as "id" in every request about this device.
    [[nodiscard]] const QString &id() const { return m_id; }
    [[nodiscard]] const QString &friendlyName() const { return m_friendlyName; }
    [[nodiscard]] bool isApple() const { return m_isApple; }
    // What kind of device it is ("iPhone 14"), as the host reads it; empty when it does not say.
    [[nodiscard]] const QString &model() const { return m_model; }

    friend bool operator==(const DeviceInfo &, const DeviceInfo &) = default;

private:
    QString m_id{};
    QString m_friendlyName{};
    bool m_isApple = false;
    QString m_model{};
};

} // namespace tarvane::app
