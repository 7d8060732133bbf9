// Fixture folders as devices: device.json, the storage tree on disk, dates, the environment list,
// and deletion as the only change ever made to the folder.
#include "devices/ole_date.h"
#include "devices/portable_device.h"
#include "devices/simulated/fixture_settings.h"
#include "devices/simulated/simulated_devices.h"
#include "devices/unicode.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace tarvane::devices::simulated {
namespace {

namespace fs = std::filesystem;

// Builds folders that stand for devices and reads them back through the settings reader and the
// simulated device calls. A test writes device.json and files below storage, then registers the
// folder with addFixture or names it in the environment variable. From there it goes through the
// manager's list, or through device, content, enumerator and properties. Registered devices and
// the environment are shared by the whole process, so the fixture class clears both around each
// test.
void writeFile(const fs::path &path, const std::string &content)
{
    // Opening a file for writing does not create missing folders, so the parents are made first.
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the content can be read
    // back at once. An existing file is replaced, which the tests use to change device.json.
    std::ofstream(path, std::ios::binary) << content;
}

// Every file below a folder with its content, to see that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        // Only regular files become entries; folders show up just as part of the paths below them.
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            // Keys are relative to the folder, such as "storage/DCIM/100APPLE/IMG_0001.HEIC", so a
            // test can name an entry without knowing the temporary path.
            files[fs::relative(entry.path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return files;
}

class FixtureFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        SimulatedDevices::clear();
        // A list set in the shell or by another test would otherwise add its devices to the ones
        // counted here.
        unsetenv("TARVANE_SIMULATED_DEVICES");
        // A fatal failure in SetUp keeps the test body from running, so no test writes below an
        // invalid path.
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString();
    }
    // Runs even when the test body stopped at a failed assertion, so neither devices nor the
    // variable reach the next test.
    void TearDown() override
    {
        SimulatedDevices::clear();
        unsetenv("TARVANE_SIMULATED_DEVICES");
    }

    // Lists in two calls: a null buffer asks for the count alone, then a buffer of that size is
    // filled. The expected result applies to the first call; the second must succeed.
    std::vector<std::u16string> listedIds(HResult expected = hr::kOk)
    {
        std::unique_ptr<DeviceManager> manager;
        EXPECT_EQ(CreateDeviceManager(manager), hr::kOk);
        std::uint32_t count = 0;
        EXPECT_EQ(manager->GetDevices(nullptr, count), expected);
        std::vector<std::u16string> ids(count);
        // With no devices the vector's data pointer may be null, which would turn the second call
        // into another request for the count.
        if (count) {
            EXPECT_EQ(manager->GetDevices(ids.data(), count), hr::kOk);
        }
        return ids;
    }

    // Owns the folder and removes it with everything in it when the test object is destroyed;
    // m_root is just its path.
    QTemporaryDir m_dir;
    fs::path m_root;
};

TEST_F(FixtureFolderTest, readsEveryKeyOfDeviceJson)
{
    writeFile(m_root / "device.json", R"({
        "friendlyName": "Anna's iPhone", "manufacturer": "Apple Inc.", "description": "iPhone 15", "id": "fixture-1",
        "dates": {"DCIM/a.JPG": {"created": "2024-03-09T14:05:07", "modified": null}, "DCIM/b.JPG": {"created": 5}},
        "openHresult": "0x80070005", "deleteHresult": -2147024891, "noStorage": false, "emptyStorage": true,
        "canDelete": null, "disconnectAfterFiles": 3, "disconnectAfterReads": 9, "failReadAfterBytes": 1000,
        "failReadHresult": "0x8007048F", "readSpeedMBps": 2.5, "optimalBufferSize": 1024, "sizeMissing": true,
        "openDelayMs": 15, "describeDelayMs": 5, "readTimeouts": {"DCIM/a.JPG": 2}, "readTimeoutAfterBytes": 4096, "readStallMs": 250,
        "textsUnreadable": false, "unlistableFolders": ["DCIM/x"], "unreadableObjects": ["DCIM/y.JPG"],
        "unreadableDetails": ["DCIM/z.JPG"], "listingBreaksAfter": {"DCIM": 2}, "apartmentHresult": "0x80010106", "createManagerHresult": "0x80004005",
        "createValuesHresult": "0x8007000E", "createDeviceHresult": "0x80040154", "contentHresult": "0x80004005",
        "propertiesHresult": "0x80004005", "transferHresult": "0x80004005", "streamHresult": "0x80004005"})");
    // An unknown key makes the reader throw, so getting past this line already shows that each key
    // written above is recognised.
    const FixtureSettings settings = ReadFixtureSettings(m_root);
    EXPECT_EQ(settings.id, "fixture-1");
    EXPECT_EQ(settings.friendlyName, "Anna's iPhone");
    EXPECT_EQ(settings.description, "iPhone 15");
    // An HRESULT may be written as a hex string or as a signed number: 0x80070005 is 2147942405
    // unsigned, and minus 4294967296 that is -2147024891. Both spellings must give the same code.
    EXPECT_EQ(settings.faults.openHresult, hr::kAccessDenied);
    EXPECT_EQ(settings.faults.deleteHresult, hr::kAccessDenied);
    EXPECT_TRUE(settings.faults.emptyStorage);
    // A null leaves the setting empty, a third case beside true and false.
    EXPECT_FALSE(settings.faults.canDelete.has_value());
    EXPECT_EQ(settings.faults.disconnectAfterFiles, 3u);
    EXPECT_EQ(settings.faults.failReadHresult, hr::kNotConnected);
    EXPECT_DOUBLE_EQ(settings.faults.readSpeedMBps, 2.5);
    EXPECT_EQ(settings.faults.openDelayMs, 15u);
    EXPECT_EQ(settings.faults.describeDelayMs, 5u);
    EXPECT_EQ(settings.faults.optimalBufferSize, 1024u);
    EXPECT_EQ(settings.faults.listingBreaksAfter.at("DCIM"), 2u);
    EXPECT_EQ(settings.faults.readTimeouts, (std::map<std::string, std::uint32_t>{{"DCIM/a.JPG", 2}}));
    EXPECT_EQ(settings.faults.readTimeoutAfterBytes, 4096u);
    EXPECT_EQ(settings.faults.readStallMs, 250u);
    EXPECT_EQ(settings.faults.unreadableObjects, std::vector<std::string>{"DCIM/y.JPG"});
    EXPECT_EQ(settings.faults.unreadableDetails, std::vector<std::string>{"DCIM/z.JPG"});
    EXPECT_EQ(settings.faults.apartmentHresult, hr::kChangedMode);
    const DateOverride &a = settings.dates.at("DCIM/a.JPG");
    // Two layers of optional: the outer one tells whether the key was present, the inner one
    // whether it held a value other than null. That is why the date itself is reached with two
    // dereferences.
    ASSERT_TRUE(a.created && *a.created);
    EXPECT_TRUE(std::holds_alternative<OleDate>(**a.created));
    ASSERT_TRUE(a.modified);
    EXPECT_FALSE(a.modified->has_value()); // null: the device gives no such date
    const DateOverride &b = settings.dates.at("DCIM/b.JPG");
    // A number where a date string is expected is accepted and kept as a value of another type,
    // while the string "soon" in the next test is an error.
    EXPECT_TRUE(std::holds_alternative<OtherTypeValue>(**b.created));
    EXPECT_FALSE(b.modified.has_value()); // absent: the modification time stays
}

TEST_F(FixtureFolderTest, badDeviceJsonIsReportedWithItsPath)
{
    struct Case {
        const char *json;
        const char *says;
    };
    // Each text breaks one rule, such as a key in the wrong case, an HRESULT given by name, a
    // negative or fractional count, an object left unclosed, or an array at the top level. The
    // second column is only a part of the message.
    const Case cases[] = {
        {R"({"friendlyname": "x"})", "unknown key \"friendlyname\""},
        {R"({"openHresult": "E_ACCESSDENIED"})", "\"openHresult\" must be an HRESULT"},
        {R"({"canDelete": "yes"})", "\"canDelete\" must be true or false"},
        {R"({"failReadAfterBytes": -1})", "\"failReadAfterBytes\" must be a whole number"},
        {R"({"dates": {"a.JPG": {"created": "soon"}}})", "must be a date"},
        {R"({"dates": {"a.JPG": {"taken": "2024-01-01T00:00:00"}}})", "unknown key \"taken\""},
        {R"({"readSpeedMBps": -2})", "\"readSpeedMBps\""},
        {R"({"openDelayMs": 1.5})", "\"openDelayMs\" must be a whole number"},
        {R"({"readTimeouts": ["DCIM/a.JPG"]})", "\"readTimeouts\" must map file paths to counts"},
        {R"({"readTimeouts": {"DCIM/a.JPG": -1}})", "\"readTimeouts\" must be a whole number"},
        {R"({"noStorage": true,)", "not valid JSON"},
        {R"([1, 2])", "one JSON object"},
    };
    const std::string jsonPath = (m_root / "device.json").string();
    for (const auto &c : cases) {
        writeFile(m_root / "device.json", c.json);
        try {
            (void)ReadFixtureSettings(m_root);
            // Reached only when the text was accepted. It records the failure without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const std::runtime_error &error) {
            const std::string text = error.what();
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the message begins with the file's path.
            EXPECT_EQ(text.rfind(jsonPath, 0), 0u) << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
        }
    }
    // A listed fixture with a bad device.json makes the listing fail rather than hide the device.
    setenv("TARVANE_SIMULATED_DEVICES", m_root.c_str(), 1);
    // The last case, a top-level array, is still in device.json here. The count stays 0 on
    // failure, so the returned list is empty.
    EXPECT_TRUE(listedIds(hr::kInvalidData).empty());
    EXPECT_THROW(SimulatedDevices::addFixture(m_root), std::runtime_error);
}

TEST_F(FixtureFolderTest, environmentListNamesTheFixturesReadOnEachListing)
{
    const fs::path first = m_root / "first", second = m_root / "second";
    // This folder has no device.json, so its id must be derived from its path; the second folder
    // names its own.
    writeFile(first / "storage/DCIM/a.JPG", "a");
    writeFile(second / "device.json", R"({"id": "second-phone"})");
    fs::create_directories(second / "storage");
    // Four entries between the colons: the first folder, an empty one from "::", a folder that
    // does not exist, and the second folder. The middle two are passed over without an error,
    // which leaves two devices in list order.
    setenv("TARVANE_SIMULATED_DEVICES", (first.string() + "::" + (m_root / "missing").string() + ":" + second.string()).c_str(), 1);

    const auto ids = listedIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(Utf16ToUtf8(ids[0]), SimulatedDevices::fixtureDeviceId(first));
    EXPECT_EQ(Utf16ToUtf8(ids[0]), R"(\\?\simulated#)" + first.string());
    EXPECT_EQ(Utf16ToUtf8(ids[1]), "second-phone");

    // The variable is read again on each listing, so the first device disappears without any call
    // to remove it.
    setenv("TARVANE_SIMULATED_DEVICES", second.string().c_str(), 1);
    EXPECT_EQ(listedIds().size(), 1u);
    writeFile(second / "device.json", R"({"id": "renamed"})"); // an edited device.json is read again
    EXPECT_EQ(Utf16ToUtf8(listedIds().at(0)), "renamed");
}

TEST_F(FixtureFolderTest, datesComeFromModificationTimeUnlessOverridden)
{
    writeFile(m_root / "storage/DCIM/plain.JPG", "1");
    writeFile(m_root / "storage/DCIM/created.JPG", "22");
    writeFile(m_root / "device.json", R"({"dates": {"DCIM/created.JPG": {"created": "2021-06-01T08:30:00", "modified": null}}})");
    // 2020-02-03 04:05:06 local time.
    tm local{};
    // tm counts years from 1900 and months from 0, so 120 is 2020 and 1 is February.
    local.tm_year = 120, local.tm_mon = 1, local.tm_mday = 3, local.tm_hour = 4, local.tm_min = 5, local.tm_sec = 6;
    // Lets mktime work out whether daylight saving time applied on that date.
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(mktime(&local));
    // The file clock may count from another starting point than the system clock, so the time is
    // carried over as an age: how long ago it was by the system clock, taken off the file clock's
    // present.
    fs::last_write_time(m_root / "storage/DCIM/plain.JPG", fs::file_time_type::clock::now() -
                                                               (std::chrono::system_clock::now() - when));
    const std::string id = SimulatedDevices::addFixture(m_root);

    std::unique_ptr<Device> device;
    ASSERT_EQ(CreateDevice(device), hr::kOk);
    ASSERT_EQ(device->Open(Utf8ToUtf16(id), PropertyValues{}), hr::kOk);
    std::unique_ptr<DeviceContent> content;
    ASSERT_EQ(device->Content(content), hr::kOk);
    std::unique_ptr<DeviceProperties> properties;
    ASSERT_EQ(content->Properties(properties), hr::kOk);
    KeyCollection keys;
    for (auto key : {PropertyKey::ObjectName, PropertyKey::Size, PropertyKey::DateCreated, PropertyKey::DateModified})
        (void)keys.Add(key);

    // Walk DEVICE -> storage -> DCIM -> files.
    auto first = [&](const std::u16string &parent) {
        std::unique_ptr<ObjectIdEnumerator> enumerator;
        EXPECT_EQ(content->EnumObjects(0, parent, enumerator), hr::kOk);
        std::vector<std::u16string> ids(8);
        std::uint32_t fetched = 0;
        (void)enumerator->Next(8, ids.data(), fetched);
        ids.resize(fetched);
        return ids;
    };
    // Read from the inside out: the device's first child is the storage, whose first child is
    // DCIM, whose children are the files. at(0) throws on an empty level instead of reading past
    // the end.
    const auto files = first(first(first(u"DEVICE").at(0)).at(0));
    ASSERT_EQ(files.size(), 2u); // by name: created.JPG, plain.JPG
    auto dateOf = [&](const std::u16string &object, PropertyKey key) -> std::optional<SystemTime> {
        std::unique_ptr<PropertyValues> values;
        EXPECT_EQ(properties->GetValues(object, keys, values), hr::kOk);
        PropertyValue value;
        SystemTime time;
        // The order matters: the value is looked at as a date only once GetValue has succeeded. A
        // missing date and one that cannot be converted both come back as nullopt.
        if (Failed(values->GetValue(key, value)) || !VariantTimeToSystemTime(std::get<OleDate>(value).days, time))
            return std::nullopt;
        return time;
    };
    EXPECT_EQ(dateOf(files[0], PropertyKey::DateCreated), (SystemTime{2021, 6, 1, 8, 30, 0}));
    EXPECT_EQ(dateOf(files[0], PropertyKey::DateModified), std::nullopt);
    // Without an override the one modification time set above serves as both the created and the
    // modified date.
    EXPECT_EQ(dateOf(files[1], PropertyKey::DateCreated), (SystemTime{2020, 2, 3, 4, 5, 6}));
    EXPECT_EQ(dateOf(files[1], PropertyKey::DateModified), (SystemTime{2020, 2, 3, 4, 5, 6}));
}

TEST_F(FixtureFolderTest, deletionIsTheOnlyChangeEverMadeToTheFolder)
{
    writeFile(m_root / "device.json", R"({"friendlyName": "Fixture"})");
    writeFile(m_root / "storage/DCIM/100APPLE/IMG_0001.HEIC", "photo");
    writeFile(m_root / "storage/DCIM/100APPLE/IMG_0002.HEIC", "other");
    // Taken before the folder is registered, so the comparison further down covers registering and
    // opening as well as listing.
    const auto before = snapshot(m_root);
    const std::string id = SimulatedDevices::addFixture(m_root);

    std::unique_ptr<Device> device;
    ASSERT_EQ(CreateDevice(device), hr::kOk);
    PropertyValues client;
    (void)client.SetUnsignedIntegerValue(PropertyKey::ClientDesiredAccess, kGenericRead | kGenericWrite);
    // Opened with write access as well as read access, since this test goes on to delete.
    ASSERT_EQ(device->Open(Utf8ToUtf16(id), client), hr::kOk);
    std::unique_ptr<DeviceContent> content;
    ASSERT_EQ(device->Content(content), hr::kOk);
    std::vector<std::u16string> path{u"DEVICE"};
    // Four steps down, each taking the first child: storage, DCIM, 100APPLE and then
    // IMG_0001.HEIC, which comes before IMG_0002.HEIC by name. The last id in path is therefore
    // the file to delete.
    for (int level = 0; level < 4; ++level) {
        std::unique_ptr<ObjectIdEnumerator> enumerator;
        ASSERT_EQ(content->EnumObjects(0, path.back(), enumerator), hr::kOk);
        std::u16string child;
        std::uint32_t fetched = 0;
        (void)enumerator->Next(1, &child, fetched);
        // An empty level stops the test here, before an id that was never filled in is used as the
        // next parent.
        ASSERT_EQ(fetched, 1u);
        path.push_back(child);
    }
    EXPECT_EQ(snapshot(m_root), before); // listing and reading change nothing
    ASSERT_EQ(content->Delete(kDeleteNoRecursion, {path.back()}), hr::kOk);
    // Expects the earlier snapshot less the one file, so a change to the other photo or to
    // device.json would fail the comparison too.
    auto expected = before;
    expected.erase("storage/DCIM/100APPLE/IMG_0001.HEIC");
    EXPECT_EQ(snapshot(m_root), expected);
}

} // namespace
} // namespace tarvane::devices::simulated
