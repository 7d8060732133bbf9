// The hot-plug filter on uevents as `udevadm monitor --udev --property` shows them: which count as a phone
// plugged in or out, and how a phone's burst of events becomes one.
#include "host/hotplug/usb_event_filter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace tarvane;
using host::UsbEventFilter;
using host::UsbEventProperties;
using protocol::HotplugEvent;
using Kind = HotplugEvent::Kind;

namespace tarvane::protocol {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of HotplugEvent; elsewhere a failed comparison would not use it. An iPhone's arrival prints as
// "added 05ac:12a8 at usb:001,007".
void PrintTo(const HotplugEvent &event, std::ostream *out)
{
    *out << (event.kind == HotplugEvent::Kind::added ? "added " : "removed ") << event.vendor << ':' << event.product << " at "
         << event.port;
}
} // namespace tarvane::protocol

namespace {

// One recorded event: its property lines, "KEY=value" each.
UsbEventProperties recorded(const std::string &lines)
{
    UsbEventProperties properties;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        // The recorded texts are indented for reading, so a key begins at the first character that
        // is not a space. In "    PRODUCT=5ac/12a8/1406" start is 4 and equals is 11, which leaves
        // the 7 letters of PRODUCT as the key.
        const std::size_t start = line.find_first_not_of(' ');
        const std::size_t equals = line.find('=');
        // A raw string that opens with a line break has an empty first line; it has neither a
        // start nor an equals sign and is dropped here rather than stored under an empty key.
        if (start != std::string::npos && equals != std::string::npos)
            properties.emplace(line.substr(start, equals - start), line.substr(equals + 1));
    }
    return properties;
}

// An iPhone on bus 1, device 7, as it comes up: the device, its three interfaces (still image, vendor, usbmux),
// the drivers binding, and a change when it switches configuration.
const std::string kIPhoneAdd = R"(
    ACTION=add
    DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2
    SUBSYSTEM=usb
    DEVNAME=/dev/bus/usb/001/007
    DEVTYPE=usb_device
    PRODUCT=5ac/12a8/1406
    TYPE=0/0/0
    BUSNUM=001
    DEVNUM=007
    ID_VENDOR=Apple_Inc.
    ID_VENDOR_ID=05ac
    ID_MODEL=iPhone
    ID_MODEL_ID=12a8
    ID_USB_INTERFACES=:060101:ffff00:fffe02:
    ID_GPHOTO2=1
    GPHOTO2_DRIVER=PTP
    MAJOR=189
    MINOR=6)";

// Builds the event of one interface of the phone, whose path lies below the phone's own: number 2
// ends in "1-2/1-2:1.2". It repeats the phone's PRODUCT, so a filter that went by vendor and
// action alone would count the phone once more for each interface; DEVTYPE is what sets these
// events apart. They carry no bus or device number.
std::string iPhoneInterface(const std::string &action, int number, const std::string &klass)
{
    return "ACTION=" + action + "\nDEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1." + std::to_string(number)
        + "\nSUBSYSTEM=usb\nDEVTYPE=usb_interface\nPRODUCT=5ac/12a8/1406\nTYPE=0/0/0\nINTERFACE=" + klass;
}

// Has the vendor, path and bus numbers of the phone's add and is a usb_device event too, so the
// action has to rule it out. Counting it would announce the same phone twice.
const std::string kIPhoneBind = R"(
    ACTION=bind
    DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2
    SUBSYSTEM=usb
    DEVTYPE=usb_device
    DRIVER=usb
    PRODUCT=5ac/12a8/1406
    BUSNUM=001
    DEVNUM=007
    ID_VENDOR_ID=05ac)";

// Comes while the phone stays plugged in. It must neither announce the phone again nor make the
// filter forget it, or the remove that follows would be judged wrongly.
const std::string kIPhoneChange = R"(
    ACTION=change
    DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2
    SUBSYSTEM=usb
    DEVTYPE=usb_device
    PRODUCT=5ac/12a8/1406
    BUSNUM=001
    DEVNUM=007)";

// The remove as the kernel sends it; udev adds what its database held of the device.
const std::string kIPhoneRemove = R"(
    ACTION=remove
    DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2
    SUBSYSTEM=usb
    DEVNAME=/dev/bus/usb/001/007
    DEVTYPE=usb_device
    PRODUCT=5ac/12a8/1406
    TYPE=0/0/0
    BUSNUM=001
    DEVNUM=007
    ID_VENDOR_ID=05ac
    ID_MODEL_ID=12a8
    ID_USB_INTERFACES=:060101:ffff00:fffe02:)";

// A camera of another maker speaking PTP, on bus 2, device 3.
const std::string kCanonAdd = R"(
    ACTION=add
    DEVPATH=/devices/pci0000:00/0000:00:14.0/usb2/2-1
    SUBSYSTEM=usb
    DEVNAME=/dev/bus/usb/002/003
    DEVTYPE=usb_device
    PRODUCT=4a9/3218/2
    TYPE=0/0/0
    BUSNUM=002
    DEVNUM=003
    ID_VENDOR_ID=04a9
    ID_MODEL_ID=3218
    ID_USB_INTERFACES=:060101:)";

// Unlike the iPhone's remove, this one lacks ID_VENDOR_ID and ID_MODEL_ID. The expected "04a9" and
// "3218" must therefore come from PRODUCT, which writes the vendor without its leading zero, or
// from what the filter kept of the add.
const std::string kCanonRemove = R"(
    ACTION=remove
    DEVPATH=/devices/pci0000:00/0000:00:14.0/usb2/2-1
    SUBSYSTEM=usb
    DEVNAME=/dev/bus/usb/002/003
    DEVTYPE=usb_device
    PRODUCT=4a9/3218/2
    TYPE=0/0/0
    BUSNUM=002
    DEVNUM=003
    ID_USB_INTERFACES=:060101:)";

// As complete as a phone's add, with ids, bus numbers and a device node, so being a whole USB
// device is not enough to count. It differs in its vendor and in having no still-image interface
// (060101).
const std::string kKeyboardAdd = R"(
    ACTION=add
    DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-3
    SUBSYSTEM=usb
    DEVNAME=/dev/bus/usb/001/009
    DEVTYPE=usb_device
    PRODUCT=46d/c31c/6400
    TYPE=0/0/0
    BUSNUM=001
    DEVNUM=009
    ID_VENDOR_ID=046d
    ID_MODEL_ID=c31c
    ID_USB_INTERFACES=:030101:030000:)";

// States its class for the whole device in TYPE, as one of the cameras below does with 6/1/1. A
// filter that took any class given there would let the hub through.
const std::string kHubAdd = R"(
    ACTION=add
    DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-4
    SUBSYSTEM=usb
    DEVNAME=/dev/bus/usb/001/010
    DEVTYPE=usb_device
    PRODUCT=5e3/608/6060
    TYPE=9/0/1
    BUSNUM=001
    DEVNUM=010
    ID_VENDOR_ID=05e3
    ID_MODEL_ID=0608
    ID_USB_INTERFACES=:090000:)";

} // namespace

// Each case feeds its events in order through one filter and compares the complete list that comes
// out, so a surplus event, a lost one and a wrong order all fail. The long iPhone case turns 11
// events into 2.
TEST(UsbEventFilterTest, onlyAPhoneOrCameraPluggedInOrOutCountsAndABurstCountsOnce)
{
    struct Case {
        const char *name;
        std::vector<std::string> events; // in the order udev sent them, through one filter
        std::vector<HotplugEvent> expected;
    };
    // The port joins BUSNUM and DEVNUM with their leading zeros kept, 001 and 007 giving
    // "usb:001,007". The ids are four hexadecimal digits, also where the event has a shorter form.
    const HotplugEvent iPhone{.kind = Kind::added, .vendor = "05ac", .product = "12a8", .port = "usb:001,007"};
    const HotplugEvent iPhoneGone{.kind = Kind::removed, .vendor = "05ac", .product = "12a8", .port = "usb:001,007"};
    const HotplugEvent canon{.kind = Kind::added, .vendor = "04a9", .product = "3218", .port = "usb:002,003"};
    const HotplugEvent canonGone{.kind = Kind::removed, .vendor = "04a9", .product = "3218", .port = "usb:002,003"};
    // The later cases take properties away to show what the filter falls back on.
    // PRODUCT=4b0/437/100 alone must give "04b0" and "0437", padded to four digits; DEVNAME
    // /dev/bus/usb/003/004 alone must give "usb:003,004". A remove with no ids or numbers can be
    // matched to its add by DEVPATH, and yields nothing if no such add was seen.
    const Case cases[] = {
        {"an iPhone plugged in and out, each a burst",
         {kIPhoneAdd, iPhoneInterface("add", 0, "6/1/1"), iPhoneInterface("add", 1, "255/255/0"),
          iPhoneInterface("add", 2, "255/254/2"), iPhoneInterface("bind", 0, "6/1/1"), kIPhoneBind, kIPhoneChange,
          iPhoneInterface("unbind", 0, "6/1/1"), iPhoneInterface("remove", 0, "6/1/1"),
          iPhoneInterface("remove", 1, "255/255/0"), kIPhoneRemove},
         {iPhone, iPhoneGone}},
        {"an iPhone plugged in, out and in again, with an add repeated",
         {kIPhoneAdd, kIPhoneRemove, kIPhoneAdd, kIPhoneAdd}, {iPhone, iPhoneGone, iPhone}},
        {"a PTP camera of another maker", {kCanonAdd, kCanonRemove}, {canon, canonGone}},
        {"a keyboard", {kKeyboardAdd}, {}},
        {"a hub", {kHubAdd}, {}},
        {"a camera's remove with only what the kernel sends, after its add",
         {kCanonAdd, "ACTION=remove\nDEVPATH=/devices/pci0000:00/0000:00:14.0/usb2/2-1\nSUBSYSTEM=usb\nDEVTYPE=usb_device"},
         {canon, canonGone}},
        {"an Apple device's remove whose add came before the watch started", {kIPhoneRemove}, {iPhoneGone}},
        {"the remove of a device never announced, without ids or interfaces",
         {"ACTION=remove\nDEVPATH=/devices/x/usb1/1-5\nSUBSYSTEM=usb\nDEVTYPE=usb_device\nBUSNUM=001\nDEVNUM=011"}, {}},
        {"an add without vendor or interfaces",
         {"ACTION=add\nDEVPATH=/devices/x/usb1/1-6\nSUBSYSTEM=usb\nDEVTYPE=usb_device\nBUSNUM=001\nDEVNUM=012"}, {}},
        {"an add without vendor, but with a still-image interface, and no bus numbers but its device node",
         {"ACTION=add\nDEVPATH=/devices/x/usb3/3-1\nSUBSYSTEM=usb\nDEVTYPE=usb_device\nDEVNAME=/dev/bus/usb/003/004\n"
          "ID_USB_INTERFACES=:060101:"},
         {{.kind = Kind::added, .port = "usb:003,004"}}},
        {"a camera that states its class for the whole device, ids from PRODUCT only",
         {"ACTION=add\nDEVPATH=/devices/x/usb1/1-7\nSUBSYSTEM=usb\nDEVTYPE=usb_device\nPRODUCT=4b0/437/100\nTYPE=6/1/1\n"
          "BUSNUM=001\nDEVNUM=013"},
         {{.kind = Kind::added, .vendor = "04b0", .product = "0437", .port = "usb:001,013"}}},
        {"a still-image interface seen alone, and another subsystem", {iPhoneInterface("add", 0, "6/1/1"),
          "ACTION=add\nDEVPATH=/devices/x/block/sdb\nSUBSYSTEM=block\nDEVTYPE=disk\nID_VENDOR_ID=05ac"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The filter remembers devices between calls, so each case needs a fresh one. The second
        // case ends with the iPhone still plugged in, while a later one depends on a filter that
        // has never seen that phone's add.
        UsbEventFilter filter;
        std::vector<HotplugEvent> passed;
        for (const std::string &event : c.events) {
            // An empty result means that the event does not count, as for the repeated add in the
            // second case: four events go in and three come out.
            if (auto counted = filter.take(recorded(event)))
                passed.push_back(*counted);
        }
        EXPECT_EQ(passed, c.expected);
    }
}
