// What every backend promises the device layer, checked over the simulated backend and over
// libgphoto2: its Directory Browse driver on a folder, and (in a program of its own, which loads a
// libgphoto2 built with it) its virtual PTP camera, reached through the driver iPhones use. Neither
// libgphoto2 driver offers partial reads, so reading goes through the download.
#include "tests/devices/gphoto2/device_fixture.h"

#include "devices/gphoto2/camera_session.h"
#include "host/wpd/wpd_operations.h"
#include "protocol/bridge_protocol.h"
#include "tests/devices/preview_pictures.h"

#include <algorithm>
#include <set>

namespace tarvane::devices::test {
namespace {

// Tells "this may not be done" from other failures, so that a test can demand an error which does
// not blame missing rights.
bool isRefusal(HResult hr)
{
    return hr == hr::kAccessDenied || hr == hr::kNotImplemented || hr == hr::kNotSupported;
}

// Each test runs once for each BackendCase. The case plugs in the phone and says where backends
// may differ, such as the advised buffer size or whether deletions last; apart from that, the
// expectations are the same for all.
class BackendExpectations : public testing::TestWithParam<BackendCase> {
protected:
    void SetUp() override
    {
        // A case that cannot run here gives its reason, and skipping in SetUp keeps the test body
        // from starting.
        if (const auto reason = GetParam().unavailable())
            GTEST_SKIP() << *reason;
    }
    std::unique_ptr<PluggedPhone> plugIn(bool readOnly = false) { return GetParam().plugIn(SamplePhone(), readOnly); }
};

TEST_P(BackendExpectations, listsThePluggedInPhoneWithItsTexts)
{
    auto phone = plugIn();
    const auto ids = ListedDevices();
    // Counts this phone's id instead of comparing the whole list, so other devices in the listing
    // do not matter, while a phone listed twice would fail.
    ASSERT_EQ(std::count(ids.begin(), ids.end(), phone->id()), 1);

    std::unique_ptr<DeviceManager> manager;
    ASSERT_EQ(CreateDeviceManager(manager), hr::kOk);
    std::uint32_t length = 0;
    // Without a buffer the call only gives the length needed, which counts the closing null
    // character: 1 would be an empty name.
    ASSERT_EQ(manager->GetDeviceFriendlyName(phone->id(), nullptr, length), hr::kOk);
    EXPECT_GT(length, 1u) << "a friendly name is given";
    std::u16string name(length, u'\0');
    ASSERT_EQ(manager->GetDeviceFriendlyName(phone->id(), name.data(), length), hr::kOk);
}

TEST_P(BackendExpectations, walksStorageFoldersAndFilesWithStableIds)
{
    auto phone = plugIn();
    DeviceReader reader;
    ASSERT_EQ(reader.open(phone->id()), hr::kOk);

    std::vector<std::u16string> storages;
    // kFalse is a success code: the enumeration came to its end because no further children were
    // left.
    ASSERT_EQ(reader.children(u"DEVICE", storages), hr::kFalse);
    ASSERT_EQ(storages.size(), 1u);
    std::unique_ptr<PropertyValues> storageValues;
    ASSERT_EQ(reader.values(storages[0], storageValues), hr::kOk);
    Guid type;
    ASSERT_EQ(storageValues->GetGuidValue(PropertyKey::ContentType, type), hr::kOk);
    EXPECT_EQ(type, content_type::kFunctionalObject);

    const auto objects = reader.objectsByPath();
    std::set<std::string> paths;
    for (const auto &[path, id] : objects)
        paths.insert(path);
    // Paths start below the storage, which therefore is not among them. Comparing whole sets
    // catches extra objects as well as missing ones.
    EXPECT_EQ(paths, (std::set<std::string>{"DCIM", "DCIM/100APPLE", "DCIM/100APPLE/IMG_0001.JPG", "DCIM/100APPLE/IMG_0002.PNG",
                                            "DCIM/101APPLE", "DCIM/101APPLE/IMG_0003.MOV", "DCIM/101APPLE/IMG_0004.MP4"}));

    const std::map<std::string, Guid> types{{"DCIM", content_type::kFolder},
                                            {"DCIM/100APPLE/IMG_0001.JPG", content_type::kImage},
                                            {"DCIM/100APPLE/IMG_0002.PNG", content_type::kImage},
                                            {"DCIM/101APPLE/IMG_0003.MOV", content_type::kVideo}};
    for (const auto &[path, expected] : types) {
        std::unique_ptr<PropertyValues> values;
        ASSERT_EQ(reader.values(objects.at(path), values), hr::kOk) << path;
        ASSERT_EQ(values->GetGuidValue(PropertyKey::ContentType, type), hr::kOk) << path;
        EXPECT_EQ(type, expected) << path;
    }
    // Closed before the second reader opens, so the same identifiers must come out of a new
    // connection; the maps are compared whole, path by path.
    reader.close();
    DeviceReader again;
    ASSERT_EQ(again.open(phone->id()), hr::kOk);
    EXPECT_EQ(again.objectsByPath(), objects) << "a later connection sees the same identifiers";
}

TEST_P(BackendExpectations, reportsNamesSizesAndDatesOfFiles)
{
    auto phone = plugIn();
    DeviceReader reader;
    ASSERT_EQ(reader.open(phone->id()), hr::kOk);
    const auto objects = reader.objectsByPath();
    for (const auto &file : SamplePhone()) {
        SCOPED_TRACE(file.path);
        std::unique_ptr<PropertyValues> values;
        ASSERT_EQ(reader.values(objects.at(file.path), values), hr::kOk);
        // Takes what follows the last slash: in DCIM/100APPLE/IMG_0001.JPG it is at index 13, so
        // the name starts at 14.
        const std::u16string name = Utf8ToUtf16(file.path.substr(file.path.rfind('/') + 1));
        std::u16string text;
        ASSERT_EQ(values->GetStringValue(PropertyKey::ObjectName, text), hr::kOk);
        EXPECT_EQ(text, name);
        ASSERT_EQ(values->GetStringValue(PropertyKey::OriginalFileName, text), hr::kOk);
        EXPECT_EQ(text, name);
        std::uint64_t size = 0;
        ASSERT_EQ(values->GetUnsignedLargeIntegerValue(PropertyKey::Size, size), hr::kOk);
        EXPECT_EQ(size, file.bytes.size());
        for (PropertyKey key : {PropertyKey::DateCreated, PropertyKey::DateModified}) {
            PropertyValue date;
            ASSERT_EQ(values->GetValue(key, date), hr::kOk);
            // Checked with a fatal assertion, because std::get below would throw for a value of
            // another type.
            ASSERT_TRUE(std::holds_alternative<OleDate>(date));
            SystemTime fields;
            ASSERT_TRUE(VariantTimeToSystemTime(std::get<OleDate>(date).days, fields));
            EXPECT_EQ(fields, SampleTime());
        }
    }
}

TEST_P(BackendExpectations, copiesTheExactBytesInChunksOfTheAdvisedSize)
{
    auto phone = plugIn();
    DeviceReader reader;
    ASSERT_EQ(reader.open(phone->id()), hr::kOk);
    const auto objects = reader.objectsByPath();
    for (const auto &file : SamplePhone()) {
        SCOPED_TRACE(file.path);
        // Starts as a failure, so a successful read must set it to kOk itself.
        HResult status = hr::kFail;
        std::uint32_t advised = 0;
        const std::string data = reader.readAll(objects.at(file.path), 1024 * 1024, status, &advised);
        // The case names the files its backend cannot hand over; for these the test asks for a
        // clear failure instead of the content.
        if (GetParam().undeliverable.contains(file.path)) {
            // A refused object is a failed read, never an empty or partial copy.
            EXPECT_TRUE(Failed(status));
            EXPECT_EQ(data, "");
            continue;
        }
        EXPECT_EQ(status, hr::kOk);
        EXPECT_EQ(advised, GetParam().advisedBufferSize);
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not the raw
        // bytes of both files.
        EXPECT_TRUE(data == file.bytes) << data.size() << " bytes read of " << file.bytes.size();
    }
    // A second read of the same object starts again at its beginning.
    HResult status = hr::kFail;
    // This time 4 is passed instead of 1024 * 1024, and the nine bytes must still come back whole.
    // A read that went on where the first one ended would give nothing.
    EXPECT_EQ(reader.readAll(objects.at("DCIM/100APPLE/IMG_0002.PNG"), 4, status), "png bytes");
}

TEST_P(BackendExpectations, reportsWhetherFilesMayBeDeleted)
{
    for (bool readOnly : {false, true}) {
        // A backend that cannot mark files as read-only has only the writable round to show.
        if (readOnly && !GetParam().marksFilesReadOnly)
            continue;
        SCOPED_TRACE(readOnly ? "read-only phone" : "writable phone");
        auto phone = plugIn(readOnly);
        DeviceReader reader;
        ASSERT_EQ(reader.open(phone->id()), hr::kOk);
        std::unique_ptr<PropertyValues> values;
        ASSERT_EQ(reader.values(reader.objectsByPath().at("DCIM/101APPLE/IMG_0003.MOV"), values), hr::kOk);
        // Starts with the wrong answer on purpose: for a writable phone it is false while true is
        // expected. A call that reports success without setting the value is caught.
        bool canDelete = readOnly;
        ASSERT_EQ(values->GetBoolValue(PropertyKey::CanDelete, canDelete), hr::kOk);
        EXPECT_EQ(canDelete, !readOnly);
    }
}

TEST_P(BackendExpectations, deletesAFileOnceAndFailsTheSecondTimeWithoutARefusal)
{
    auto phone = plugIn();
    DeviceReader reader;
    ASSERT_EQ(reader.open(phone->id(), kGenericRead | kGenericWrite), hr::kOk);
    const std::u16string movie = reader.objectsByPath().at("DCIM/101APPLE/IMG_0003.MOV");

    EXPECT_EQ(reader.content().Delete(kDeleteNoRecursion, {movie}), hr::kOk);
    // The identifier is still the one from before, but its file is gone. The error must not be a
    // refusal, or a caller would take a missing file for a protected one.
    const HResult again = reader.content().Delete(kDeleteNoRecursion, {movie});
    EXPECT_TRUE(Failed(again));
    EXPECT_FALSE(isRefusal(again)) << std::hex << again;
    // The connection that deleted the file must show the change itself, without being opened
    // again.
    EXPECT_FALSE(reader.objectsByPath().contains("DCIM/101APPLE/IMG_0003.MOV"));
    reader.close();
    // A closed connection leaves its session open for a while, and the next one would share it.
    // Ending it here makes the later reader start a new session, which is what the next
    // expectation is about.
    gphoto2::SessionPool::instance().endIdleSessions();

    DeviceReader later;
    ASSERT_EQ(later.open(phone->id()), hr::kOk);
    const auto objects = later.objectsByPath();
    // Where deletions do not outlive the session, the file is back in the new one; where they do,
    // it stays away. The neighbouring file, which nobody deleted, must be there in either case.
    EXPECT_EQ(objects.contains("DCIM/101APPLE/IMG_0003.MOV"), !GetParam().deletionOutlivesSession);
    EXPECT_TRUE(objects.contains("DCIM/101APPLE/IMG_0004.MP4"));
}

TEST_P(BackendExpectations, refusesDeletionWithoutWriteAccess)
{
    auto phone = plugIn();
    DeviceReader reader;
    ASSERT_EQ(reader.open(phone->id(), kGenericRead), hr::kOk);
    const std::u16string movie = reader.objectsByPath().at("DCIM/101APPLE/IMG_0003.MOV");
    // Here the exact code counts: without write access the deletion is refused as such, and the
    // file must still be listed afterwards.
    EXPECT_EQ(reader.content().Delete(kDeleteNoRecursion, {movie}), hr::kAccessDenied);
    EXPECT_TRUE(reader.objectsByPath().contains("DCIM/101APPLE/IMG_0003.MOV"));
}

TEST_P(BackendExpectations, aVanishedPhoneIsNotListedAndCannotBeOpened)
{
    auto phone = plugIn();
    {
        // The reader goes out of scope before the phone is unplugged, which can leave an idle
        // session behind. The listing and the opening below must not be answered from that
        // session.
        DeviceReader reader;
        ASSERT_EQ(reader.open(phone->id()), hr::kOk); // a connection that was in use shortly before
    }
    phone->unplug();
    const auto ids = ListedDevices();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), phone->id()), 0);
    DeviceReader reader;
    EXPECT_EQ(reader.open(phone->id()), hr::kNotConnected);
}

TEST_P(BackendExpectations, connectionsInQuickSuccessionShareASessionAndAStartedAnewOneDoesNot)
{
    auto phone = plugIn();
    // Opens and closes one connection and gives the number of the session it was in. The number
    // has to be read before close, since a closed device reports 0.
    const auto sessionOfAConnection = [&] {
        DeviceReader reader;
        EXPECT_EQ(reader.open(phone->id()), hr::kOk);
        const std::uint64_t session = reader.device().Session();
        reader.close();
        EXPECT_EQ(reader.device().Session(), 0u) << "a closed device is in no session";
        return session;
    };
    const std::uint64_t first = sessionOfAConnection();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(sessionOfAConnection(), first);
    // Ends the session kept for reuse, so the next connection cannot join it. The three numbers
    // are thus first, first again, and then another one that is not 0.
    CloseIdleDevices();
    const std::uint64_t anew = sessionOfAConnection();
    EXPECT_NE(anew, 0u);
    EXPECT_NE(anew, first);
}

TEST_P(BackendExpectations, givesPreviewsOfPicturesAndNoneOfVideosOrFolders)
{
    // A camera's JPEG carries a small JPEG of itself in its EXIF data; the other picture files carry none. The
    // pictures stay small enough for Qt to convert them on the calling thread: this program also runs under
    // ThreadSanitizer, which cannot follow Qt's own thread pool.
    const std::string thumbnail = jpegOf(twoColourPicture(160, 120));
    const std::string picture = jpegOf(twoColourPicture(400, 300));
    // These files replace the usual sample: a JPEG with a thumbnail, a JPEG and a PNG without one,
    // and a .MOV file that is just 70000 equal bytes.
    const std::vector<FixtureFile> files = {
        {"DCIM/100APPLE/IMG_0001.JPG", withExif(picture, {.thumbnail = thumbnail})},
        {"DCIM/100APPLE/IMG_0002.JPG", picture},
        {"DCIM/100APPLE/IMG_0003.PNG", pngOf(twoColourPicture(64, 48))},
        {"DCIM/101APPLE/IMG_0004.MOV", std::string(70000, 'm')},
    };
    auto phone = GetParam().plugIn(files, false);
    DeviceReader reader;
    ASSERT_EQ(reader.open(phone->id()), hr::kOk);
    const auto objects = reader.objectsByPath();
    // The reader was needed only for the identifiers. The preview call takes the device and the
    // object by id, as UTF-8 text, and not through this connection.
    reader.close();
    const auto previewOf = [&](const std::string &path) {
        return wpd::WpdGetPreview(Utf16ToUtf8(phone->id()), Utf16ToUtf8(objects.at(path)));
    };
    // Statuses are compared as words, so a failing check prints "none" or "ok" and not a bare
    // number.
    const auto statusOf = [](const protocol::WpdPreview &preview) { return std::string(protocol::previewStatusWord(preview.status)); };

    const protocol::WpdPreview carried = previewOf("DCIM/100APPLE/IMG_0001.JPG");
    ASSERT_EQ(statusOf(carried), "ok") << carried.error;
    EXPECT_EQ(carried.format, "jpeg");
    if (GetParam().makesPreviews) {
        // A backend that makes previews scales the picture down: 400 by 300 times 0.8 is 320 by
        // 240, so the shape is kept.
        EXPECT_EQ(carried.width, 320);
        EXPECT_EQ(carried.height, 240);
    } else {
        EXPECT_TRUE(std::string(carried.picture.begin(), carried.picture.end()) == thumbnail) << "the EXIF thumbnail as it is";
        EXPECT_EQ(carried.width, 160);
        EXPECT_EQ(carried.height, 120);
    }
    for (const char *path : {"DCIM/100APPLE/IMG_0002.JPG", "DCIM/100APPLE/IMG_0003.PNG"}) {
        const protocol::WpdPreview preview = previewOf(path);
        // Without a thumbnail in the file, a preview exists only if the backend makes one.
        // Otherwise the answer is "none", which is an ordinary result and not an error.
        EXPECT_EQ(statusOf(preview), GetParam().makesPreviews ? "ok" : "none") << path << ": " << preview.error;
    }
    // For a video and a folder the answer is "none" with every backend, also with those that make
    // previews.
    for (const char *path : {"DCIM/101APPLE/IMG_0004.MOV", "DCIM"}) {
        const protocol::WpdPreview preview = previewOf(path);
        EXPECT_EQ(statusOf(preview), "none") << path << ": " << preview.error;
    }
}

// Runs all tests above for each case that BackendsUnderTest returns and puts the case's name into
// the test name. GoogleTest wants these names to be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Backends, BackendExpectations, testing::ValuesIn(BackendsUnderTest()),
                         [](const testing::TestParamInfo<BackendCase> &info) { return info.param.name; });

} // namespace
} // namespace tarvane::devices::test
