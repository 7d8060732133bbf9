// Runs the real UdevMonitor against udev's own wire format: it sends, as a udev daemon does, netlink messages
// to the "udev" group (a phone's burst, a keyboard, the phone's removal) and prints each event the monitor
// passes on, one a line ("added 05ac:12a8 usb:001,007"), then "done". Meant for a private mount and network
// namespace with a stand-in /run/udev/control, where no daemon and no other program hears it (the test runs
// it so); exits 2 when the monitor does not open, 1 when the events do not all arrive in time.
#include "host/hotplug/udev_monitor.h"

#include <QCoreApplication>
#include <QTimer>

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The hash udev puts in its messages' header for the kernel's socket filters (MurmurHash2, seed 0).
std::uint32_t murmurHash2(const std::string &key)
{
    constexpr std::uint32_t m = 0x5bd1e995;
    std::uint32_t h = static_cast<std::uint32_t>(key.size());
    std::size_t i = 0;
    for (; i + 4 <= key.size(); i += 4) {
        std::uint32_t k = 0;
        std::memcpy(&k, key.data() + i, 4);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h = (h * m) ^ k;
    }
    const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(key[at])); };
    switch (key.size() - i) {
    case 3:
        h ^= byte(i + 2) << 16;
        [[fallthrough]];
    case 2:
        h ^= byte(i + 1) << 8;
        [[fallthrough]];
    case 1:
        h ^= byte(i);
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

// udev's message header, as its library reads it.
struct UdevHeader {
    char prefix[8];
    std::uint32_t magic;
    std::uint32_t headerSize;
    std::uint32_t propertiesOffset;
    std::uint32_t propertiesLength;
    std::uint32_t subsystemHash;
    std::uint32_t devtypeHash;
    std::uint32_t tagBloomHigh;
    std::uint32_t tagBloomLow;
};

constexpr std::uint32_t kUdevGroup = 2;

bool sendAsUdev(const std::vector<std::string> &properties, const std::string &subsystem, const std::string &devtype)
{
    std::string block;
    for (const std::string &property : properties)
        block.append(property).push_back('\0');
    UdevHeader header{};
    std::memcpy(header.prefix, "libudev", 8);
    header.magic = htonl(0xfeedcafe);
    header.headerSize = sizeof header;
    header.propertiesOffset = sizeof header;
    header.propertiesLength = static_cast<std::uint32_t>(block.size());
    header.subsystemHash = htonl(murmurHash2(subsystem));
    header.devtypeHash = htonl(murmurHash2(devtype));

    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return false;
    sockaddr_nl to{};
    to.nl_family = AF_NETLINK;
    to.nl_groups = kUdevGroup;
    iovec parts[2] = {{&header, sizeof header}, {block.data(), block.size()}};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const bool sent = ::sendmsg(fd, &message, 0) >= 0;
    if (!sent)
        std::fprintf(stderr, "udev_monitor_check: sendmsg: %s\n", std::strerror(errno));
    ::close(fd);
    return sent;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    int received = 0;
    tarvane::host::UdevMonitor monitor([&](const tarvane::protocol::HotplugEvent &event) {
        std::printf("%s %s:%s %s\n", event.kind == tarvane::protocol::HotplugEvent::Kind::added ? "added" : "removed",
                    event.vendor.c_str(), event.product.c_str(), event.port.c_str());
        std::fflush(stdout);
        if (++received == 2)
            QCoreApplication::exit(0);
    });
    if (!monitor.active()) {
        std::printf("monitor: none (%s)\n", monitor.failure().c_str());
        return 2;
    }
    std::printf("monitor: udev\n");

    const std::string phone = "DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    const bool sent =
        sendAsUdev({"ACTION=add", phone, "SUBSYSTEM=usb", "DEVTYPE=usb_device", "SEQNUM=4101", "PRODUCT=5ac/12a8/1406",
                    "BUSNUM=001", "DEVNUM=007", "ID_VENDOR_ID=05ac", "ID_USB_INTERFACES=:060101:ffff00:fffe02:"},
                   "usb", "usb_device")
        && sendAsUdev({"ACTION=add", phone + "/1-2:1.0", "SUBSYSTEM=usb", "DEVTYPE=usb_interface", "SEQNUM=4102",
                       "PRODUCT=5ac/12a8/1406", "INTERFACE=6/1/1"},
                      "usb", "usb_interface")
        && sendAsUdev({"ACTION=bind", phone, "SUBSYSTEM=usb", "DEVTYPE=usb_device", "SEQNUM=4103", "PRODUCT=5ac/12a8/1406",
                       "DRIVER=usb"},
                      "usb", "usb_device")
        && sendAsUdev({"ACTION=add", "DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-3", "SUBSYSTEM=usb",
                       "DEVTYPE=usb_device", "SEQNUM=4104", "PRODUCT=46d/c31c/6400", "BUSNUM=001", "DEVNUM=009",
                       "ID_USB_INTERFACES=:030101:030000:"},
                      "usb", "usb_device")
        && sendAsUdev({"ACTION=remove", phone, "SUBSYSTEM=usb", "DEVTYPE=usb_device", "SEQNUM=4105",
                       "PRODUCT=5ac/12a8/1406", "BUSNUM=001", "DEVNUM=007"},
                      "usb", "usb_device");
    if (!sent)
        return 1;
    QTimer::singleShot(10000, &application, [] { QCoreApplication::exit(1); });
    const int status = QCoreApplication::exec();
    std::printf("done\n");
    return status;
}
