/*
 * Builds one Notify call, sends it without waiting and leaves a watcher behind to log a failure.
 * Nothing is reported to the caller, and the answer is handled only once the event loop runs.
 */
#include "app/services/desktop_notifier.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QStringList>
#include <QVariantMap>

namespace tarvane::app {

using namespace Qt::StringLiterals;

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus)
    : m_bus(bus)
{
}

void DesktopNotifier::notify(const QString &summary, const QString &body) const
{
    // Without a given bus the session bus is looked up at each notice, not kept in the member.
    const QDBusConnection bus = m_bus ? *m_bus : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qDebug("tarvane: no desktop notice, there is no session bus: %s", qUtf8Printable(bus.lastError().message()));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
                                                       u"org.freedesktop.Notifications"_s, u"Notify"_s);
    // The icon and the desktop entry are the installed program's; -1 leaves how long it shows to the desktop.
    const QVariantMap hints{{u"desktop-entry"_s, u"tarvane"_s}};
    // Order and types must match the service's signature: the 0 is unsigned and means that no
    // earlier notice is replaced, and the empty list offers no actions.
    call << u"Tarvane"_s << 0u << u"tarvane"_s << summary << body << QStringList() << hints << -1;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher *finished) {
        if (finished->isError())
            qDebug("tarvane: no desktop notice: %s", qUtf8Printable(finished->error().message()));
        // The watcher has no parent and must free itself; deferred, because its own signal is
        // still being delivered.
        finished->deleteLater();
    });
}

} // namespace tarvane::app
