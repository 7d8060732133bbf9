#pragma once

// A notice on the desktop, through the freedesktop notification service on the session bus: how a program that
// is not in front tells the user something happened. Sending never waits: the call is asynchronous, and without a
// bus or a notification service the notice is dropped with one debug line.

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace tarvane::app {

class DesktopNotifier
{
public:
    // On the user's session bus, which is reached only when the first notice is sent.
    DesktopNotifier() = default;
    // On the given bus (a private one in tests).
    explicit DesktopNotifier(const QDBusConnection &bus);

    // Shows summary and body under the program's name and icon, for as long as the desktop keeps notices.
    void notify(const QString &summary, const QString &body) const;

private:
    std::optional<QDBusConnection> m_bus;
};

} // namespace tarvane::app
