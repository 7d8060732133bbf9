// A run's end announced on the desktop while the window is out of sight: a real private D-Bus bus with a
// notification service on it, and real runs against the scripted phone.
#include "app/services/desktop_notifier.h"
#include "app/views/main_view.h"
#include "app/views/summary_view.h"
#include "tests/app/views/view_test_support.h"

#include <QDBusConnection>
#include <QDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::FakeWpdHost;
using test::PhoneFile;

// Stands in for the desktop's notification service and keeps what it is asked to show.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    std::vector<Notice> notices;

public Q_SLOTS:
    uint Notify(const QString &appName, uint, const QString &appIcon, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        notices.push_back({appName, appIcon, summary, body, hints});
        return static_cast<uint>(notices.size());
    }
};

// A session bus of the test's own, so that no notice reaches the desktop of whoever runs the tests.
class PrivateBus
{
public:
    static std::unique_ptr<PrivateBus> start()
    {
        const QString program = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        if (program.isEmpty())
            return nullptr;
        auto bus = std::unique_ptr<PrivateBus>(new PrivateBus);
        bus->m_daemon.start(program, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (!bus->m_daemon.waitForStarted() || !test::waitUntil([&] { return bus->m_daemon.canReadLine(); }))
            return nullptr;
        bus->m_address = QString::fromUtf8(bus->m_daemon.readLine().trimmed());
        return bus;
    }

    ~PrivateBus()
    {
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    QDBusConnection connect(const QString &name)
    {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    PrivateBus() = default;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// Keeps the debug lines written while it lives.
class DebugLines
{
public:
    DebugLines() { m_previous = qInstallMessageHandler(&DebugLines::keep); }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        s_lines.clear();
    }
    [[nodiscard]] bool have(const QString &start) const
    {
        return std::any_of(s_lines.cbegin(), s_lines.cend(), [&](const QString &line) { return line.startsWith(start); });
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext &, const QString &line)
    {
        if (type == QtDebugMsg)
            s_lines.append(line);
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// A run of files on the phone, from the home screen to its end.
void runToEnd(test::ViewRig &rig, const std::vector<PhoneFile> &files)
{
    rig.servePhone(files);
    rig.searchWithDestination();
    await(rig.controller->startTransfer());
    ASSERT_TRUE(rig.controller->state().phase().isEnd());
}

TEST(DesktopNoticeTest, aRunEndingOutOfSightIsAnnouncedOnceInTheSummarysWords)
{
    const auto bus = PrivateBus::start();
    if (!bus)
        GTEST_SKIP() << "dbus-daemon is not installed: no private session bus to test on";
    QDBusConnection serviceBus = bus->connect(u"notification-service"_s);
    NotificationService service;
    ASSERT_TRUE(serviceBus.registerObject(u"/org/freedesktop/Notifications"_s, &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService(u"org.freedesktop.Notifications"_s));
    const DesktopNotifier notifier(bus->connect(u"tarvane"_s));

    enum class InFront { anotherWindow, noWindow, theWindow, aDialogOverIt };
    const FakeWpdHost::StoredObject readFails{.copyError = "Read from device failed (HRESULT 0x8007001F)"};
    const struct {
        const char *what;
        InFront inFront;
        std::vector<PhoneFile> files;
        std::optional<std::pair<QString, QString>> notice; // summary and body; none: no notice
    } cases[] = {
        {"another window in front", InFront::anotherWindow, {{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh", readFails}},
         std::pair(u"Finished with problems"_s, u"Copied 1 of 2 files."_s)},
        {"another program in front", InFront::noWindow, {{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}},
         std::pair(u"Transfer complete"_s, u"Copied 2 of 2 files."_s)},
        {"the window in front", InFront::theWindow, {{"IMG_0001.JPG", "abcd"}}, std::nullopt},
        {"its own dialog in front", InFront::aDialogOverIt, {{"IMG_0001.JPG", "abcd"}}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        service.notices.clear();
        test::ViewRig rig;
        MainView main(*rig.controller);
        main.announceRunEnds(notifier);
        QWidget other;
        QDialog dialog(&main);
        main.show();
        switch (c.inFront) {
        case InFront::anotherWindow:
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
            break;
        case InFront::noWindow:
            // As when the user is in another program: the window was in front, and now nothing of ours is.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
            other.hide();
            ASSERT_TRUE(test::waitUntil([] { return QApplication::activeWindow() == nullptr; }));
            break;
        case InFront::theWindow:
            main.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
            break;
        case InFront::aDialogOverIt:
            dialog.show();
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            break;
        }
        ASSERT_FALSE(main.isActiveWindow() && c.notice) << "the case did not put the window out of sight";

        runToEnd(rig, c.files);
        // Later changes within the end are no new end; the summary is refreshed with the same outcome.
        main.showLatest();
        // A marker sent after the run: it arrives after any notice the run sent, so what comes before it is all.
        notifier.notify(u"marker"_s, QString());
        ASSERT_TRUE(test::waitUntil([&] { return !service.notices.empty() && service.notices.back().summary == u"marker"_s; }));
        service.notices.pop_back();
        if (!c.notice) {
            EXPECT_TRUE(service.notices.empty()) << service.notices.front().summary.toStdString();
            continue;
        }
        ASSERT_EQ(service.notices.size(), 1u);
        const NotificationService::Notice &notice = service.notices.front();
        EXPECT_EQ(notice.appName, u"Tarvane"_s);
        EXPECT_EQ(notice.summary, c.notice->first);
        EXPECT_EQ(notice.body, c.notice->second);
        EXPECT_EQ(notice.summary, main.summaryView()->title()) << "the summary's heading";
        EXPECT_EQ(notice.icon, u"tarvane"_s);
        EXPECT_EQ(notice.hints.value(u"desktop-entry"_s).toString(), u"tarvane"_s);
    }
}

// Without a session bus, or with no notification service on it, the run ends as ever and says so on its screen;
// the missing notice is one debug line.
TEST(DesktopNoticeTest, withoutABusOrANotificationServiceTheRunEndsAsEver)
{
    const auto bus = PrivateBus::start();
    struct Case {
        const char *what;
        QDBusConnection connection;
    };
    std::vector<Case> cases{
        {"no bus", QDBusConnection::connectToBus(u"unix:path=/nonexistent/tarvane-test-bus"_s, u"nowhere"_s)}};
    if (bus)
        cases.push_back({"no notification service", bus->connect(u"tarvane"_s)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.connection.isConnected(), c.what != std::string_view("no bus"));
        DebugLines debug;
        test::ViewRig rig;
        MainView main(*rig.controller);
        main.announceRunEnds(DesktopNotifier(c.connection));
        runToEnd(rig, {{"IMG_0001.JPG", "abcd"}});
        EXPECT_EQ(main.currentWidget(), main.summaryView());
        EXPECT_EQ(main.summaryView()->title(), u"Transfer complete"_s);
        EXPECT_TRUE(test::waitUntil([&] { return debug.have(u"tarvane: no desktop notice"_s); }));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog";
    }
    QDBusConnection::disconnectFromBus(u"nowhere"_s);
}

} // namespace
} // namespace tarvane::app

#include "desktop_notice_test.moc"
