// One walk of the object tree serves a search's scan and the listing right after it, but never across a
// deletion or a device session started anew, and the listing is the same whether it was walked or kept.
#include "host/wpd/wpd_operations.h"
#include "host/wpd/wpd_walk_memory.h"

#include "devices/portable_device.h"
#include "simulated_phone.h"

#include <functional>
#include <sstream>

namespace tarvane::wpd {
namespace {

using namespace test;
using namespace devices;

// Each device test plugs in a simulated phone, reads the phone's enumeration counter, asks for a
// further listing and reads the counter again: an unchanged count means the kept walk served, a
// higher one that the tree was walked anew. Listings are compared whole as text or searched for
// one name. The tests of the memory alone use no phone: they begin a walk, keep or forget it, then
// recall it. That memory is one instance shared by the whole process, so each of their cases takes
// a device id of its own.
class WpdWalkReuseTest : public SimulatedDeviceTest {
protected:
    // The count is read as it stands at the call, so a test has to store it before the listing it
    // wants to measure.
    static std::uint64_t enumerations(const std::string &id = "phone") { return SimulatedDevices::stats(id)->enumerations; }
};

// Everything a listing says, one line per field, so that two listings compare whole and a difference reads plainly.
std::string describe(const protocol::WpdMediaListing &listing)
{
    std::ostringstream out;
    // Items are written in listing order, so the same files in another order count as a
    // difference.
    for (const auto &item : listing.items)
        out << "item " << item.objectId << " " << item.name << " in " << item.parentPath << " " << item.size << " "
            << item.date << "\n";
    out << "error " << listing.error << " " << listing.hresult << "\nunreadable " << listing.unreadable << "\n";
    // Three parallel lists are read by one index; at() throws if either count list is shorter than
    // the list of paths, rather than reading past its end.
    for (std::size_t i = 0; i < listing.unreadablePaths.size(); ++i)
        out << "path " << listing.unreadablePaths[i] << " listed " << listing.unreadableListed.at(i) << " unlisted "
            << listing.unreadableUnlisted.at(i) << "\n";
    // These are positions in items, comparable between two listings only because the order of the
    // items is compared too.
    for (auto index : listing.incompleteItems)
        out << "incomplete " << index << "\n";
    for (const auto &object : listing.unreadableObjects)
        out << "object " << object << "\n";
    for (const auto &other : listing.otherFiles)
        out << "other " << other << "\n";
    // Of the holder only its presence is written, so two listings with different holders would
    // still compare equal.
    out << "others " << listing.otherFilesCount << " holder " << listing.holder.has_value() << " route " << listing.port
        << " " << listing.library << "\n";
    return out.str();
}

// Matches the exact name in whatever folder it lies; an empty listing gives false.
bool lists(const protocol::WpdMediaListing &listing, const std::string &name)
{
    return std::any_of(listing.items.begin(), listing.items.end(), [&](const auto &item) { return item.name == name; });
}

TEST_F(WpdWalkReuseTest, theListingAfterAScanReadsNothingAndIsWhatAWalkGives)
{
    struct Case {
        const char *name;
        // A factory rather than a device, so that each case builds its phone and faults from
        // scratch.
        std::function<SimulatedDevice()> device;
    };
    const Case cases[] = {
        {"camera roll with dates and other files",
         [] {
             auto heic = sized("DCIM/100APPLE/IMG_0001.HEIC", 1000);
             heic.created = date("2023-01-02T03:04:05");
             // With no creation date and a modification date set, this movie covers the other date
             // source, beside the HEIC that has a creation date.
             auto movie = sized("DCIM/100APPLE/IMG_0001.MOV", 3000);
             movie.created = std::nullopt;
             movie.modified = date("2022-12-31T23:59:59");
             return phone({heic, movie, sized("DCIM/100APPLE/IMG_0001.AAE", 20), sized("DCIM/101APPLE/IMG_0002.PNG", 400),
                           sized("DCIM/100APPLE/notes.txt", 5), sized("Downloads/a.jpg", 7)});
         }},
        {"no camera folder: every folder counts",
         [] { return phone({sized("Photos/a.jpg", 1), sized("Photos/Sub/b.mov", 2), sized("c.png", 3), sized("d.txt", 4)}); }},
        {"unreadable folders, a broken listing and objects that give their name alone or nothing",
         [] {
             auto device = phone({sized("DCIM/100APPLE/a.JPG", 1), sized("DCIM/100APPLE/b.JPG", 1), sized("DCIM/100APPLE/c.JPG", 1),
                                  sized("DCIM/101APPLE/d.JPG", 1), sized("DCIM/102APPLE/e.JPG", 1), sized("DCIM/102APPLE/f.MOV", 1),
                                  sized("Other/g.JPG", 1)});
             device.faults.unlistableFolders = {"DCIM/101APPLE"};
             // Two of this folder's three photos can be read before its listing breaks off.
             device.faults.listingBreaksAfter["DCIM/100APPLE"] = 2;
             // One of these is a file and the other a folder, so both kinds of unreadable object
             // go through the comparison.
             device.faults.unreadableObjects = {"DCIM/102APPLE/e.JPG", "Other"};
             device.faults.unreadableDetails = {"DCIM/102APPLE/f.MOV"};
             return device;
         }},
        {"empty storage", [] {
             auto device = phone({sized("DCIM/100APPLE/a.JPG", 1)});
             // The phone is given a photo all the same; the fault is what makes its storage empty.
             device.faults.emptyStorage = true;
             return device;
         }},
    };
    for (const auto &c : cases) {
        // Every case uses the id "phone", and the doubling checked below holds only if the count
        // starts at zero.
        SimulatedDevices::clear();
        SimulatedDevices::add(c.device());
        (void)WpdScanMedia("phone");
        // Taken after the scan and before any listing, so it is the cost of exactly one walk.
        const std::uint64_t walked = enumerations();
        // Without this, a phone that was never read would pass both counts below, as 0 equals 0
        // and 2 * 0.
        ASSERT_GT(walked, 0u) << c.name;

        const auto kept = WpdEnumerateMedia("phone");
        EXPECT_EQ(enumerations(), walked) << c.name << ": the scan's walk serves";
        CloseIdleDevices(); // the next opening starts a session of its own
        const auto fresh = WpdEnumerateMedia("phone");
        // If the scan took 4 enumerations, the count stays at 4 after the kept listing and must be
        // exactly 8 here, so the second walk reads as much as the first.
        EXPECT_EQ(enumerations(), 2 * walked) << c.name << ": a new session walks again";
        // One listing comes from the scan's walk and the other from a walk of its own, so faults
        // and dates must survive being kept.
        EXPECT_EQ(describe(kept), describe(fresh)) << c.name;
        expectReleased("phone");
    }
}

TEST_F(WpdWalkReuseTest, aListingRightAfterAnotherIsTheSame)
{
    // No scan runs here: the walk that is reused is the first listing's own.
    SimulatedDevices::add(phone({sized("DCIM/100APPLE/IMG_0001.JPG", 5), sized("DCIM/100APPLE/IMG_0002.JPG", 6)}));
    const auto first = WpdEnumerateMedia("phone");
    const std::uint64_t walked = enumerations();
    const auto second = WpdEnumerateMedia("phone");
    EXPECT_EQ(enumerations(), walked);
    EXPECT_EQ(describe(first), describe(second));
}

TEST_F(WpdWalkReuseTest, whatHappensBetweenScanAndListingThatMakesTheListingWalkAgain)
{
    const std::vector<SimulatedFile> files{sized("DCIM/100APPLE/IMG_0001.JPG", 5), sized("DCIM/100APPLE/IMG_0002.JPG", 6)};
    struct Case {
        const char *name;
        std::function<void(SimulatedDevice &)> prepare; // before the phone is plugged in
        // Between scan and listing; gives the name the listing must not show, and the one it must show.
        std::function<std::pair<std::string, std::string>(const protocol::WpdMediaListing &before)> between;
    };
    const Case cases[] = {
        {"a deletion", {},
         [](const auto &before) {
             // The deleted item is the first and the one that must stay is the second, so the
             // listing before needs two items; at() throws otherwise.
             EXPECT_EQ(WpdDeleteObject("phone", before.items.at(0).objectId).status, protocol::kTransferOk);
             return std::pair{before.items.at(0).name, before.items.at(1).name};
         }},
        {"a deletion the phone refused", [](SimulatedDevice &device) { device.faults.deleteHresult = hr::kGeneralFailure; },
         [](const auto &before) {
             // A refused deletion must also end the reuse. The photo is still there, so "none",
             // which names no file of the phone, stands in for the name that is gone.
             EXPECT_NE(WpdDeleteObject("phone", before.items.at(0).objectId).status, protocol::kTransferOk);
             return std::pair{std::string("none"), before.items.at(0).name};
         }},
        {"the session ended", {},
         [](const auto &before) {
             CloseIdleDevices();
             return std::pair{std::string("none"), before.items.at(1).name};
         }},
        {"the phone plugged in again with a new photo",
         {},
         [&files](const auto &) {
             // A copy, because files is shared by all cases and must keep its two photos.
             auto again = files;
             again.push_back(sized("DCIM/100APPLE/IMG_0003.JPG", 7));
             SimulatedDevices::add(phone(again));
             return std::pair{std::string("none"), std::string("IMG_0003.JPG")};
         }},
    };
    for (const auto &c : cases) {
        SimulatedDevices::clear();
        auto device = phone(files);
        // An empty prepare means a healthy phone; calling an empty std::function would throw.
        if (c.prepare)
            c.prepare(device);
        SimulatedDevices::add(device);
        (void)WpdScanMedia("phone");
        const auto before = WpdEnumerateMedia("phone"); // kept from the scan
        const auto [gone, shown] = c.between(before);

        // Read after between has run, because that step may replace the phone, and a count taken
        // from the earlier one would say nothing about this listing.
        const std::uint64_t walked = enumerations(); // of the phone plugged in now
        const auto after = WpdEnumerateMedia("phone");
        // Any further enumeration proves a new walk; the exact number is left open because the
        // tree may have gained or lost a file.
        EXPECT_GT(enumerations(), walked) << c.name;
        EXPECT_FALSE(lists(after, gone)) << c.name;
        EXPECT_TRUE(lists(after, shown)) << c.name;
        expectReleased("phone");
    }
}

TEST(WpdWalkMemory, keepsOnlyWhatAWalkCouldStillVouchFor)
{
    // The two listings differ in their file name, so the name recalled tells which walk was kept.
    protocol::WpdMediaListing older;
    older.items.push_back({"o1", "older.JPG", "100APPLE", 1, ""});
    protocol::WpdMediaListing newer;
    newer.items.push_back({"o2", "newer.JPG", "100APPLE", 2, ""});
    struct Case {
        const char *name;
        // Runs walks on the memory for device `id` in session 5; gives what a listing in session 5 recalls then.
        std::function<void(WpdWalkMemory &, const std::string &id)> walks;
        const char *recalled; // the listing's one name, or "" for nothing
    };
    const Case cases[] = {
        {"a walk kept", [&](auto &memory, const auto &id) { memory.keep(memory.begin(id, 5), newer); }, "newer.JPG"},
        {"a walk that a deletion overlapped",
         [&](auto &memory, const auto &id) {
             // The walk is begun before the deletion and kept after it, so it may hold the deleted
             // object; keep must drop it even though nothing was stored when forget ran.
             const auto walk = memory.begin(id, 5);
             memory.forget(id);
             memory.keep(walk, newer);
         },
         ""},
        {"a walk kept, then a deletion",
         [&](auto &memory, const auto &id) {
             // The opposite order: the walk is already stored, and forget has to remove it.
             memory.keep(memory.begin(id, 5), newer);
             memory.forget(id);
         },
         ""},
        {"a walk of another session", [&](auto &memory, const auto &id) { memory.keep(memory.begin(id, 4), newer); }, ""},
        {"a backend without sessions", [&](auto &memory, const auto &id) { memory.keep(memory.begin(id, 0), newer); }, ""},
        {"a walk that began before the one kept ends after it",
         [&](auto &memory, const auto &id) {
             // Two walks overlap: this one begins first, the second begins and is kept, then this
             // one ends. What counts is the order of beginning, so the late keep must not replace
             // "newer.JPG" with "older.JPG".
             const auto first = memory.begin(id, 5);
             memory.keep(memory.begin(id, 5), newer);
             memory.keep(first, older);
         },
         "newer.JPG"},
    };
    int n = 0;
    for (const auto &c : cases) {
        WpdWalkMemory &memory = WpdWalkMemory::instance();
        // A fresh id per case, such as "memory-test-0" and then "memory-test-1", keeps a walk or a
        // deletion of one case out of the next.
        const std::string id = "memory-test-" + std::to_string(n++);
        c.walks(memory, id);
        const auto recalled = memory.recall(id, 5);
        // Nothing recalled becomes an empty string, so one comparison covers both outcomes.
        EXPECT_EQ(recalled ? recalled->items.at(0).name : "", c.recalled) << c.name;
    }
    // The first case kept a walk for this id in session 5, so the id is known and it is the
    // session asked for that differs.
    EXPECT_FALSE(WpdWalkMemory::instance().recall("memory-test-0", 0)) << "session 0 recalls nothing";
}

// A run's copies come after its listing: once the window in which a walk could be reused has passed, what is kept
// of it (a large listing on a phone of many files) goes rather than staying for the whole run.
TEST(WpdWalkMemory, aWalkPastItsWindowIsForgottenWhenStaleWalksAreDropped)
{
    protocol::WpdMediaListing listing;
    listing.items.push_back({"o1", "kept.JPG", "100APPLE", 1, ""});
    struct Case {
        const char *name;
        // Added to the present time when stale walks are dropped, so no case has to sleep through
        // the window.
        WpdWalkMemory::Clock::duration after; // since the walk was kept
        bool recalled;
    };
    const Case cases[] = {
        {"within the window", std::chrono::seconds(1), true},
        {"past the window", kWalkReuseWindow + std::chrono::seconds(1), false},
    };
    int n = 0;
    for (const Case &c : cases) {
        WpdWalkMemory &memory = WpdWalkMemory::instance();
        const std::string id = "stale-test-" + std::to_string(n++);
        memory.keep(memory.begin(id, 5), listing);
        // The walk was kept a moment before now(), so its age is slightly more than the case's
        // duration; the whole second on either side keeps that moment from deciding the result.
        memory.forgetStale(WpdWalkMemory::Clock::now() + c.after);
        // Hardly any real time has passed, so a walk missing here was removed by forgetStale and
        // did not just grow too old for recall.
        EXPECT_EQ(memory.recall(id, 5).has_value(), c.recalled) << c.name;
    }
}

} // namespace
} // namespace tarvane::wpd
