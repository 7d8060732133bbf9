// Devices made in code, seen through the portable-device platform: listing, object identifiers,
// property values, streams, deletion and the faults that tests rely on.
#include "devices/portable_device.h"
#include "devices/simulated/simulated_devices.h"
#include "tests/devices/read_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace tarvane::devices::simulated {
namespace {

// These tests register phones built in memory with a registry that the whole process shares, so it
// is cleared before and after each test. A test adds a device, connects with open, turns readable
// paths into object ids with objectsByPath, and passes those ids to reads, listings or deletions.
// objectsByPath rests on children for the tree and on name for the labels. The content that open
// returns works only while m_device is open: after Close it answers kDeviceNotOpen. Counters from
// SimulatedDevices::stats show what the device saw.
class SimulatedDeviceTest : public testing::Test {
protected:
    void SetUp() override { SimulatedDevices::clear(); }
    void TearDown() override { SimulatedDevices::clear(); }

    // Opens a device with the given access; fails the test when it cannot be opened.
    std::unique_ptr<DeviceContent> open(const std::string &id, std::uint32_t access = kGenericRead)
    {
        // m_device is the only slot for an open device, so a second open in a test overwrites the
        // first. Tests that reconnect call Close before they open again.
        EXPECT_EQ(CreateDevice(m_device), hr::kOk);
        PropertyValues client;
        (void)client.SetUnsignedIntegerValue(PropertyKey::ClientDesiredAccess, access);
        // The id is widened character by character, which is right for plain ASCII ids such as
        // "phone".
        EXPECT_EQ(m_device->Open(std::u16string(id.begin(), id.end()), client), hr::kOk);
        std::unique_ptr<DeviceContent> content;
        // ASSERT macros need a function returning void, so a failure is recorded here and the test
        // goes on.
        EXPECT_EQ(m_device->Content(content), hr::kOk);
        return content;
    }

    // The child identifiers of a container, fetched in batches of `batch`; the status that ended the listing.
    static HResult children(DeviceContent &content, const std::u16string &parent, std::vector<std::u16string> &ids,
                            std::uint32_t batch = 64)
    {
        std::unique_ptr<ObjectIdEnumerator> enumerator;
        if (HResult hr = content.EnumObjects(0, parent, enumerator); Failed(hr))
            return hr;
        // The same slots serve every call to Next, so only the first `fetched` of them belong to
        // the current batch.
        std::vector<std::u16string> slots(batch);
        for (;;) {
            std::uint32_t fetched = 0;
            const HResult hr = enumerator->Next(batch, slots.data(), fetched);
            // The ids are kept before the status is looked at, so a batch that comes with the end
            // or with a failure still counts. The listing fault test relies on this to see the two
            // ids given before the break.
            ids.insert(ids.end(), slots.begin(), slots.begin() + fetched);
            // A listing that runs to its end returns kFalse and never kOk, which is why callers
            // compare with kFalse.
            if (hr != hr::kOk)
                return hr;
        }
    }

    // Gives an empty text when the values cannot be had, so a failure shows up as a wrong name or
    // path in the caller's checks.
    static std::u16string name(DeviceContent &content, const std::u16string &objectId)
    {
        std::unique_ptr<DeviceProperties> properties;
        EXPECT_EQ(content.Properties(properties), hr::kOk);
        KeyCollection keys;
        (void)keys.Add(PropertyKey::ObjectName);
        std::unique_ptr<PropertyValues> values;
        std::u16string text;
        if (Succeeded(properties->GetValues(objectId, keys, values)))
            (void)values->GetStringValue(PropertyKey::ObjectName, text);
        return text;
    }

    // Path -> object id for every object below the storage.
    std::map<std::u16string, std::u16string> objectsByPath(DeviceContent &content)
    {
        std::map<std::u16string, std::u16string> result;
        std::vector<std::u16string> top;
        EXPECT_EQ(children(content, u"DEVICE", top), hr::kFalse);
        // The walk starts at the first object below DEVICE, the storage, with an empty path. The
        // storage itself therefore gets no entry, and paths start at its children, as in
        // "DCIM/a.JPG".
        std::vector<std::pair<std::u16string, std::u16string>> work{{top.at(0), u""}};
        while (!work.empty()) {
            // The pair is copied out, since pop_back destroys the original and emplace_back below
            // may move the vector's storage.
            auto [id, path] = work.back();
            work.pop_back();
            std::vector<std::u16string> ids;
            (void)children(content, id, ids);
            for (const auto &child : ids) {
                // Each object is asked for its name exactly once; the describe delay test counts
                // on that for its minimum time.
                const std::u16string childPath = path.empty() ? name(content, child) : path + u'/' + name(content, child);
                result[childPath] = child;
                // Files are queued like folders, and listing one simply adds no children.
                work.emplace_back(child, childPath);
            }
        }
        return result;
    }

    // On a failure the result holds the bytes read before it, and status tells why the read ended.
    static std::string readAll(DeviceContent &content, const std::u16string &objectId, std::uint32_t chunk, HResult &status)
    {
        return test::readObject(content, objectId, chunk, status);
    }

    std::unique_ptr<Device> m_device;
};

SimulatedFile file(std::string path, std::string bytes) { return SimulatedFile::withBytes(std::move(path), std::move(bytes)); }
// Only the size is given; the content is the generated pattern that GeneratedContent yields.
SimulatedFile sized(std::string path, std::uint64_t size) { return SimulatedFile::withSize(std::move(path), size); }

// Folders are not declared: they follow from the files' paths. The id is fixed, so adding a second
// phone() replaces the first.
SimulatedDevice phone(std::vector<SimulatedFile> files)
{
    SimulatedDevice device;
    device.id = "phone";
    device.files = std::move(files);
    return device;
}

TEST_F(SimulatedDeviceTest, listsItsTreeInTheGivenOrderWithShortStableIds)
{
    const std::string longName = std::string(250, 'x') + ".HEIC";
    // 101APPLE is named before 100APPLE, so a listing sorted by name would fail the order checks
    // below.
    SimulatedDevices::add(phone({file("DCIM/101APPLE/B.JPG", "bb"), file("DCIM/100APPLE/A.JPG", "a"), sized("DCIM/101APPLE/" + longName, 5)}));
    auto content = open("phone");
    const auto objects = objectsByPath(*content);
    // Three folders (DCIM, 101APPLE, 100APPLE) and three files.
    ASSERT_EQ(objects.size(), 6u);
    for (const auto &[path, id] : objects) {
        EXPECT_EQ(id[0], u'o');
        EXPECT_LE(id.size(), 11u) << "ids are short, never paths";
    }
    std::vector<std::u16string> dcim;
    // A batch of one makes the enumerator keep its place between calls, so the order is checked
    // across several Next calls.
    ASSERT_EQ(children(*content, objects.at(u"DCIM"), dcim, 1), hr::kFalse);
    ASSERT_EQ(dcim.size(), 2u);
    EXPECT_EQ(name(*content, dcim[0]), u"101APPLE"); // first named first
    EXPECT_EQ(name(*content, dcim[1]), u"100APPLE");

    // A second connection sees the same identifiers.
    m_device->Close();
    auto again = open("phone");
    EXPECT_EQ(objectsByPath(*again), objects);
}

TEST_F(SimulatedDeviceTest, streamsGivenBytesOrGeneratedContentInAnyChunkSize)
{
    SimulatedDevices::add(phone({file("DCIM/a.JPG", "hello world"), sized("DCIM/b.MOV", 100000)}));
    auto content = open("phone");
    const auto objects = objectsByPath(*content);
    HResult status = 0;
    EXPECT_EQ(readAll(*content, objects.at(u"DCIM/a.JPG"), 4, status), "hello world");
    // The end of a stream is a successful read of no bytes, so a complete read ends in kOk.
    EXPECT_EQ(status, hr::kOk);
    // 100000 bytes exceed one chunk of 65536, so the pattern must carry on correctly into a
    // further read.
    const std::string generated = readAll(*content, objects.at(u"DCIM/b.MOV"), 65536, status);
    EXPECT_EQ(generated, GeneratedContent(0, 100000));
    // 252 % 251 is 1; a pattern wrapping at 256 would give 252 here.
    EXPECT_EQ(static_cast<unsigned char>(generated[252]), 1u); // byte k is k % 251
    // The first argument is an offset into the pattern: ten bytes from 1000 equal the last ten of
    // the first 1010.
    EXPECT_EQ(GeneratedContent(1000, 10), GeneratedContent(0, 1010).substr(1000));
}

TEST_F(SimulatedDeviceTest, readFaultHitsTheReadThatWouldPassTheOffset)
{
    auto device = phone({sized("DCIM/big.MOV", 300), sized("DCIM/small.JPG", 50)});
    device.faults.failReadAfterBytes = 100;
    device.faults.failReadHresult = hr::kNotConnected;
    SimulatedDevices::add(device);
    auto content = open("phone");
    const auto objects = objectsByPath(*content);
    HResult status = 0;
    // The first read ends at 64. The second would reach 128, past 100, and fails as a whole, so 64
    // bytes arrive and not 100.
    EXPECT_EQ(readAll(*content, objects.at(u"DCIM/big.MOV"), 64, status).size(), 64u);
    EXPECT_EQ(status, hr::kNotConnected);
    // The offset is counted within one object: 64 and 50 bytes together pass 100, yet this file is
    // read to its end.
    EXPECT_EQ(readAll(*content, objects.at(u"DCIM/small.JPG"), 64, status).size(), 50u);
    EXPECT_EQ(status, hr::kOk);
}

TEST_F(SimulatedDeviceTest, readTimeoutsFailTheFirstReadsOfTheirObjectPastTheOffsetOverEveryStreamOfIt)
{
    auto device = phone({sized("DCIM/big.MOV", 300), sized("DCIM/small.JPG", 50)});
    // Two timeouts for this path, used up across connections because the device keeps the count,
    // not the stream.
    device.faults.readTimeouts = {{"DCIM/big.MOV", 2}};
    device.faults.readTimeoutAfterBytes = 100;
    SimulatedDevices::add(device);
    const auto expectBigRead = [&](std::size_t bytes, HResult expected) {
        auto content = open("phone"); // each attempt on a connection of its own, as a copy retries
        HResult status = 0;
        // Comparing with the pattern also shows that each new attempt starts again at byte 0.
        EXPECT_EQ(readAll(*content, objectsByPath(*content).at(u"DCIM/big.MOV"), 64, status), GeneratedContent(0, bytes));
        EXPECT_EQ(status, expected);
        m_device->Close();
    };
    expectBigRead(64, hr::kSemTimeout);
    expectBigRead(64, hr::kSemTimeout);
    // Both timeouts are spent, so the third attempt passes offset 100 and gets all 300 bytes.
    expectBigRead(300, hr::kOk);
    auto content = open("phone");
    HResult status = 0;
    EXPECT_EQ(readAll(*content, objectsByPath(*content).at(u"DCIM/small.JPG"), 64, status).size(), 50u);
    EXPECT_EQ(status, hr::kOk);
    EXPECT_EQ(SimulatedDevices::stats("phone")->timedOutReads, 2u);
}

TEST_F(SimulatedDeviceTest, openDelayHoldsBackEveryStreamOpen)
{
    // Every open of an object waits the device's delay, again on the second open of the same object.
    auto device = phone({file("DCIM/a.JPG", "a"), file("DCIM/b.JPG", "b")});
    device.faults.openDelayMs = 40;
    SimulatedDevices::add(device);
    auto content = open("phone");
    const auto objects = objectsByPath(*content);
    for (const char16_t *path : {u"DCIM/a.JPG", u"DCIM/b.JPG", u"DCIM/a.JPG"}) {
        HResult status = 0;
        // A steady clock keeps changes of the system time out of the measurement.
        const auto start = std::chrono::steady_clock::now();
        const std::string bytes = readAll(*content, objects.at(path), 8, status);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(status, hr::kOk);
        EXPECT_EQ(bytes.size(), 1u);
        // Only a lower bound is checked, since a busy machine may take longer.
        EXPECT_GE(waited, std::chrono::milliseconds(40));
    }
}

TEST_F(SimulatedDeviceTest, describeDelayHoldsBackEveryDescriptionOfAFileOrFolder)
{
    // A phone answers for each object's values after a round trip: a listing takes as long as its objects add up to.
    auto device = phone({file("DCIM/a.JPG", "a"), file("DCIM/b.JPG", "b")});
    device.faults.describeDelayMs = 30;
    SimulatedDevices::add(device);
    auto content = open("phone");
    const auto start = std::chrono::steady_clock::now();
    const auto objects = objectsByPath(*content); // describes DCIM, a.JPG and b.JPG at least
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(objects.size(), 3u);
    // Three names at 30 ms each make 90 ms; the storage's name is never asked for.
    EXPECT_GE(waited, std::chrono::milliseconds(90));
}

TEST_F(SimulatedDeviceTest, disconnectionAfterReadsUnplugsTheDevice)
{
    auto device = phone({sized("DCIM/a.JPG", 1000)});
    device.faults.disconnectAfterReads = 2;
    SimulatedDevices::add(device);
    auto content = open("phone");
    const auto objects = objectsByPath(*content);
    HResult status = 0;
    // Two reads of 100 bytes succeed, and the third finds the device gone.
    EXPECT_EQ(readAll(*content, objects.at(u"DCIM/a.JPG"), 100, status).size(), 200u);
    EXPECT_EQ(status, hr::kNotConnected);

    std::unique_ptr<DeviceManager> manager;
    ASSERT_EQ(CreateDeviceManager(manager), hr::kOk);
    // Starts at a value other than 0, so the 0 expected below must have been written by
    // GetDevices.
    std::uint32_t count = 7;
    ASSERT_EQ(manager->GetDevices(nullptr, count), hr::kOk);
    EXPECT_EQ(count, 0u);
    std::vector<std::u16string> ids;
    // The connection opened before the unplugging fails too, as does a new one below.
    EXPECT_EQ(children(*content, u"DEVICE", ids), hr::kNotConnected);
    std::unique_ptr<Device> later;
    ASSERT_EQ(CreateDevice(later), hr::kOk);
    EXPECT_EQ(later->Open(u"phone", PropertyValues{}), hr::kNotConnected);
    // The statistics stay available under the id after the device has gone.
    EXPECT_TRUE(SimulatedDevices::stats("phone")->disconnected);
}

TEST_F(SimulatedDeviceTest, listingFaultsApplyToTheNamedFolders)
{
    auto device = phone({file("A/1.JPG", "1"), file("A/2.JPG", "2"), file("A/3.JPG", "3"), file("B/1.JPG", "1")});
    device.faults.listingBreaksAfter["A"] = 2;
    device.faults.unlistableFolders = {"B"};
    SimulatedDevices::add(device);
    auto content = open("phone");
    std::vector<std::u16string> top, storage, a, b;
    ASSERT_EQ(children(*content, u"DEVICE", top), hr::kFalse);
    ASSERT_EQ(children(*content, top.at(0), storage), hr::kFalse);
    // A breaks after two of its three files: those two are delivered and the failure follows, even
    // though one batch could hold all three.
    EXPECT_EQ(children(*content, storage.at(0), a, 64), hr::kGeneralFailure);
    EXPECT_EQ(a.size(), 2u);
    // B cannot be listed at all, and fails with a different code from a listing that breaks
    // midway.
    EXPECT_EQ(children(*content, storage.at(1), b), hr::kFail);
}

TEST_F(SimulatedDeviceTest, deletionNeedsWriteAccessAndThenRemovesTheObject)
{
    SimulatedDevices::add(phone({file("DCIM/a.JPG", "a"), file("DCIM/b.JPG", "b")}));
    {
        auto content = open("phone", kGenericRead);
        const auto objects = objectsByPath(*content);
        EXPECT_EQ(content->Delete(kDeleteNoRecursion, {objects.at(u"DCIM/a.JPG")}), hr::kAccessDenied);
        m_device->Close();
    }
    auto content = open("phone", kGenericRead | kGenericWrite);
    const auto objects = objectsByPath(*content);
    const std::u16string deleted = objects.at(u"DCIM/a.JPG");
    EXPECT_EQ(content->Delete(kDeleteNoRecursion, {deleted}), hr::kOk);
    // The id of a deleted object is not found any more, rather than accepted a second time.
    EXPECT_EQ(content->Delete(kDeleteNoRecursion, {deleted}), hr::kFileNotFound);
    // DCIM still holds b.JPG, and a deletion without recursion refuses a folder that is not empty.
    EXPECT_EQ(content->Delete(kDeleteNoRecursion, {objects.at(u"DCIM")}), hr::kInvalidArgument);
    // `objects` is a snapshot from before the deletion, so the tree has to be walked again.
    const auto after = objectsByPath(*content);
    EXPECT_EQ(after.count(u"DCIM/a.JPG"), 0u);
    EXPECT_EQ(after.at(u"DCIM/b.JPG"), objects.at(u"DCIM/b.JPG")); // the others keep their ids
}

TEST_F(SimulatedDeviceTest, everyConnectionListingAndStreamIsCountedUntilReleased)
{
    SimulatedDevices::add(phone({file("DCIM/a.JPG", "a")}));
    {
        auto content = open("phone");
        HResult status = 0;
        (void)readAll(*content, objectsByPath(*content).at(u"DCIM/a.JPG"), 8, status);
        std::unique_ptr<ObjectIdEnumerator> held;
        ASSERT_EQ(content->EnumObjects(0, u"DEVICE", held), hr::kOk);
        // A copy, so the numbers stay as they were at this moment while the test goes on.
        const auto during = *SimulatedDevices::stats("phone");
        EXPECT_EQ(during.liveConnections, 1);
        // Only `held` remains: the enumerators used by objectsByPath were released when each
        // listing returned.
        EXPECT_EQ(during.liveEnumerators, 1);
        m_device->Close();
        std::vector<std::u16string> ids;
        EXPECT_EQ(children(*content, u"DEVICE", ids), hr::kDeviceNotOpen); // closed means closed
        // The device goes first, while its content and an enumerator still exist; those are
        // released at the end of the block, and the counts must still come down to 0.
        m_device.reset();
    }
    const auto after = *SimulatedDevices::stats("phone");
    EXPECT_EQ(after.opens, 1u);
    EXPECT_EQ(after.closes, 1u);
    EXPECT_EQ(after.filesRead, 1u);
    EXPECT_EQ(after.liveConnections, 0);
    EXPECT_EQ(after.liveEnumerators, 0);
    EXPECT_EQ(after.liveStreams, 0);
}

TEST_F(SimulatedDeviceTest, registryReplacesRemovesAndMakesUpIds)
{
    // A device added without an id is given one, which add returns.
    const std::string made = SimulatedDevices::add(SimulatedDevice{});
    EXPECT_FALSE(made.empty());
    SimulatedDevice named;
    named.id = "x";
    named.friendlyName = "First";
    SimulatedDevices::add(named);
    named.friendlyName = "Second";
    SimulatedDevices::add(named);

    std::unique_ptr<DeviceManager> manager;
    ASSERT_EQ(CreateDeviceManager(manager), hr::kOk);
    std::uint32_t count = 0;
    ASSERT_EQ(manager->GetDevices(nullptr, count), hr::kOk);
    // The made-up device and "x": adding "x" twice replaced it instead of making a third.
    EXPECT_EQ(count, 2u);
    std::uint32_t length = 0;
    // Without a buffer the call only reports the length needed, which sizes the text for the
    // second call.
    ASSERT_EQ(manager->GetDeviceFriendlyName(u"x", nullptr, length), hr::kOk);
    std::u16string text(length, u'?');
    ASSERT_EQ(manager->GetDeviceFriendlyName(u"x", text.data(), length), hr::kOk);
    // The length includes the terminator: six letters and a null make 7. The count is spelled out
    // because the constructor would otherwise stop at the null.
    EXPECT_EQ(text, std::u16string(u"Second\0", 7));

    EXPECT_TRUE(SimulatedDevices::remove("x"));
    EXPECT_FALSE(SimulatedDevices::remove("x"));
    // The manager was made before the removal, so its list is refreshed before counting again.
    ASSERT_EQ(manager->RefreshDeviceList(), hr::kOk);
    ASSERT_EQ(manager->GetDevices(nullptr, count), hr::kOk);
    EXPECT_EQ(count, 1u);
}

} // namespace
} // namespace tarvane::devices::simulated
