// The real udev monitor on the kernel's netlink socket, fed messages in udev's own format by
// udev_monitor_check inside a private mount and network namespace, where a stand-in /run/udev/control tells
// libudev a daemon runs and nothing it sends reaches another program.
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(UdevMonitorTest, takesAPhoneFromUdevsOwnMessagesAndLetsTheRestGo)
{
    QProcess check;
    check.start(u"unshare"_s, {u"--mount"_s, u"--net"_s, u"sh"_s, u"-c"_s,
                               u"mount -t tmpfs tmpfs /run && mkdir /run/udev && : >/run/udev/control && exec \"$0\""_s,
                               QStringLiteral(TARVANE_UDEV_MONITOR_CHECK)});
    ASSERT_TRUE(check.waitForFinished(60000));
    const QString out = QString::fromUtf8(check.readAllStandardOutput());
    const QString err = QString::fromUtf8(check.readAllStandardError());
    if (!out.startsWith(u"monitor: "_s))
        GTEST_SKIP() << "no private mount and network namespace to be had here (it takes root): " << err.toStdString();

    // The interface is dropped by the kernel's filter, the bind and the keyboard by ours.
    EXPECT_EQ(out, u"monitor: udev\nadded 05ac:12a8 usb:001,007\nremoved 05ac:12a8 usb:001,007\ndone\n"_s)
        << err.toStdString();
    EXPECT_EQ(check.exitCode(), 0) << err.toStdString();
}
