// Delete permission and deletion: the three answers, refusals told apart from failures.
#include "host/wpd/wpd_operations.h"
#include "host/wpd/wpd_support.h"

#include "simulated_phone.h"

#include <QTemporaryDir>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvane::wpd {
namespace {

using namespace test;
using namespace devices;
namespace fs = std::filesystem;

// The tests built on this fixture run the permission query and the deletion against a simulated
// phone. addPhone() registers the phone, takes an object id from a listing and then applies the
// faults under test, so a test holds a valid id even when the device then refuses to open.
class WpdDeleteObjectTest : public SimulatedDeviceTest {
protected:
    // Adds the phone with one photo and returns the photo's object id.
    static std::string addPhone(const devices::simulated::SimulatedFaults &faults = {})
    {
        // Two files, so that a deletion leaves one behind: the listing after a successful delete
        // is expected to hold exactly one item.
        auto device = phone({file("DCIM/100APPLE/IMG_0001.HEIC", "heic"), file("DCIM/100APPLE/IMG_0002.HEIC", "other")});
        SimulatedDevices::add(device);
        // Listed while healthy; the same device added again keeps its object ids.
        const std::string objectId = WpdEnumerateMedia("phone").items.at(0).objectId;
        device.faults = faults;
        SimulatedDevices::add(device);
        return objectId;
    }
};

// 0 is expected only when the property is read and says no. A missing property, unreadable values
// or a device that will not open give -1, so a caller can tell "no" from "could not find out".
TEST_F(WpdDeleteObjectTest, canDeleteAnswersYesNoOrUndetermined)
{
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas in the table capture nothing; the
        // conversion also fixes their auto parameter to SimulatedFaults.
        void (*inject)(devices::simulated::SimulatedFaults &);
        int answer;
    };
    const Case cases[] = {
        {"permitted", [](auto &) {}, 1},
        {"not permitted", [](auto &f) { f.canDelete = false; }, 0},
        {"property missing", [](auto &f) { f.canDelete = std::nullopt; }, -1},
        {"values unreadable", [](auto &f) { f.unreadableObjects = {"DCIM/100APPLE/IMG_0001.HEIC"}; }, -1},
        {"locked", [](auto &f) { f.openHresult = hr::kAccessDenied; }, -1},
        {"no content", [](auto &f) { f.contentHresult = hr::kFail; }, -1},
        {"no properties", [](auto &f) { f.propertiesHresult = hr::kFail; }, -1},
        {"apartment", [](auto &f) { f.apartmentHresult = hr::kOutOfMemory; }, -1},
    };
    for (const auto &c : cases) {
        SimulatedDevices::clear();
        devices::simulated::SimulatedFaults faults;
        c.inject(faults);
        const std::string objectId = addPhone(faults);
        EXPECT_EQ(WpdCanDelete("phone", objectId), c.answer) << c.name;
        // The apartment case is checked for its answer alone; the release and access checks below
        // apply to the other cases.
        if (faults.apartmentHresult)
            continue;
        expectReleased("phone");
        // Asking about permission must open the device for reading only. The comparison is exact,
        // so adding write access to the query would fail here.
        EXPECT_EQ(SimulatedDevices::stats("phone")->lastDesiredAccess, kGenericRead) << c.name;
    }
    EXPECT_EQ(WpdCanDelete("phone", "o999"), -1);
    EXPECT_EQ(WpdCanDelete("", ""), -1);
}

TEST_F(WpdDeleteObjectTest, deletionSucceedsOnceThenFailsAsAnError)
{
    const std::string objectId = addPhone();
    auto result = WpdDeleteObject("phone", objectId);
    EXPECT_EQ(result.status, protocol::kTransferOk);
    EXPECT_EQ(result.bytesWritten, 0);
    EXPECT_EQ(result.hresult, 0);
    EXPECT_EQ(result.error, "");
    // Unlike the permission query, deletion asks for write access too. This is checked before the
    // listing below, since the statistic keeps just the last access requested.
    EXPECT_EQ(SimulatedDevices::stats("phone")->lastDesiredAccess, kGenericRead | kGenericWrite);
    EXPECT_EQ(WpdEnumerateMedia("phone").items.size(), 1u);

    // The id is now stale. Deleting it again must come back as an error with the device's own
    // code, neither as a success nor as a refusal.
    result = WpdDeleteObject("phone", objectId);
    EXPECT_EQ(result.status, protocol::kTransferError);
    EXPECT_EQ(result.error, "Delete object failed (HRESULT 0x80070002)");
    EXPECT_EQ(result.hresult, hr::kFileNotFound);
    expectReleased("phone");
}

// Access denied, not implemented and not supported count as refusals, and access denied does so at
// opening as well as at the delete call. Other codes are errors. That includes 1, which is a
// success code by its sign but not S_OK, so the deletion must not be reported as done.
TEST_F(WpdDeleteObjectTest, refusalsAreNotPermittedAndOtherFailuresErrors)
{
    struct Case {
        const char *name;
        void (*inject)(devices::simulated::SimulatedFaults &);
        std::int32_t status;
        std::uint32_t hresult;
    };
    const Case cases[] = {
        {"access denied", [](auto &f) { f.deleteHresult = hr::kAccessDenied; }, protocol::kTransferNotPermitted, 0x80070005},
        {"not implemented", [](auto &f) { f.deleteHresult = hr::kNotImplemented; }, protocol::kTransferNotPermitted, 0x80004001},
        {"not supported", [](auto &f) { f.deleteHresult = hr::kNotSupported; }, protocol::kTransferNotPermitted, 0x80070032},
        {"general failure", [](auto &f) { f.deleteHresult = hr::kGeneralFailure; }, protocol::kTransferError, 0x8007001F},
        {"a success code other than S_OK", [](auto &f) { f.deleteHresult = 1; }, protocol::kTransferError, 0x00000001},
        {"refused at opening", [](auto &f) { f.openHresult = hr::kAccessDenied; }, protocol::kTransferNotPermitted, 0x80070005},
        {"no content", [](auto &f) { f.contentHresult = hr::kUnexpected; }, protocol::kTransferError, 0x8000FFFF},
        {"client values", [](auto &f) { f.createValuesHresult = hr::kOutOfMemory; }, protocol::kTransferError, 0x8007000E},
    };
    for (const auto &c : cases) {
        SimulatedDevices::clear();
        devices::simulated::SimulatedFaults faults;
        c.inject(faults);
        const std::string objectId = addPhone(faults);
        const auto result = WpdDeleteObject("phone", objectId);
        EXPECT_EQ(result.status, c.status) << c.name;
        // HRESULT failure codes have the top bit set and are negative as signed numbers:
        // 0x80070005 is -2147024891. The cast lets them be compared with the unsigned values in
        // the table.
        EXPECT_EQ(static_cast<std::uint32_t>(result.hresult), c.hresult) << c.name;
        // The text is built from the returned code, so message and hresult have to agree. It names
        // the delete operation even when the failure came earlier, at opening for example.
        EXPECT_EQ(result.error, WpdFailureText("Delete object", result.hresult)) << c.name;
        EXPECT_EQ(result.bytesWritten, 0) << c.name;
        expectReleased("phone");
    }
}

// A fixture phone on disk whose files the test rewrites, as a phone that edits a photo in place would.
class WpdDeleteChangedObjectTest : public SimulatedDeviceTest {
public:
    void SetUp() override
    {
        SimulatedDeviceTest::SetUp();
        // A failed assertion here ends SetUp before any path is built from the directory;
        // googletest then skips the test body but still runs TearDown.
        ASSERT_TRUE(m_dir.isValid());
        m_root = fs::path(m_dir.path().toStdString());
        // One file for each case of the test below, because the cases share this phone and some of
        // them delete or rewrite their file.
        for (const char *name : {"IMG_0001.HEIC", "IMG_0002.HEIC", "IMG_0003.HEIC", "IMG_0004.HEIC"})
            rewrite(name, "heic", kTaken);
        // The variable belongs to the whole process, so TearDown has to remove it or later tests
        // would see this phone's folder.
        setenv("TARVANE_SIMULATED_DEVICES", (m_root / "phone").c_str(), 1);
        m_id = SimulatedDevices::fixtureDeviceId(m_root / "phone");
    }
    void TearDown() override
    {
        unsetenv("TARVANE_SIMULATED_DEVICES");
        SimulatedDeviceTest::TearDown();
    }

    // Writes the file anew with this content and this modification time (seconds since 1970).
    void rewrite(const std::string &name, const std::string &content, std::time_t modified)
    {
        const fs::path path = m_root / "phone/storage/DCIM/100APPLE" / name;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. It has to be closed before the times are set, as a later write would replace
        // the modification time.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        // When called from a test body, a failure here leaves only this function; the test is
        // marked failed but carries on.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    bool onPhone(const std::string &name) const { return fs::exists(m_root / "phone/storage/DCIM/100APPLE" / name); }

    // Copies the named file as the application does and returns the copy's result.
    protocol::WpdCopyResult copy(const std::string &name, std::string &objectId)
    {
        // If no item has the name, objectId keeps the value the caller passed in.
        for (const auto &item : WpdEnumerateMedia(m_id).items)
            objectId = item.name == name ? item.objectId : objectId;
        std::atomic_bool cancel = false;
        // The copy goes next to the phone's folder, not inside it, so it does not turn up as a
        // file on the phone.
        return WpdCopyObject(m_id, objectId, (m_root / (name + ".partial")).string(), [](auto, auto) {}, cancel);
    }

    // Builds the time from local calendar fields, so the stamp text expected below does not depend
    // on the machine's time zone. tm counts years from 1900 and months from 0: 2024 and 3 become
    // 124 and 2. An tm_isdst of -1 lets mktime work out daylight saving itself.
    static std::time_t localTime(int year, int month, int day, int hour, int minute, int second)
    {
        tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        parts.tm_isdst = -1;
        return std::mktime(&parts);
    }

    const std::time_t kTaken = localTime(2024, 3, 9, 14, 5, 7);
    QTemporaryDir m_dir;
    fs::path m_root;
    std::string m_id;
};

TEST_F(WpdDeleteChangedObjectTest, theCopysStampDeletesOnlyAnObjectThatStillLooksTheSame)
{
    struct Case {
        const char *name;
        const char *file;
        std::function<void(WpdDeleteChangedObjectTest &)> change; // what the phone does after the copy
        bool passStamp;
        std::int32_t status;
        std::string error;
    };
    // Each changed case isolates one part of the stamp. "edited heic" has 11 bytes instead of 4
    // with the time kept, so the size alone gives it away; "HEIC" keeps the 4 bytes and moves the
    // time to 14:06:07. The last case changes both but passes no stamp, so nothing is compared and
    // the object is deleted.
    const Case cases[] = {
        {"unchanged", "IMG_0001.HEIC", [](auto &) {}, true, protocol::kTransferOk, ""},
        {"rewritten with another size", "IMG_0002.HEIC", [](auto &t) { t.rewrite("IMG_0002.HEIC", "edited heic", t.kTaken); },
         true, protocol::kTransferChanged, std::string(protocol::kChangedSinceCopyText)},
        {"same size, modified later", "IMG_0003.HEIC", [](auto &t) { t.rewrite("IMG_0003.HEIC", "HEIC", t.kTaken + 60); }, true,
         protocol::kTransferChanged, std::string(protocol::kChangedSinceCopyText)},
        {"rewritten, but no stamp given", "IMG_0004.HEIC", [](auto &t) { t.rewrite("IMG_0004.HEIC", "edited heic", t.kTaken + 60); },
         false, protocol::kTransferOk, ""},
    };
    for (const Case &c : cases) {
        std::string objectId;
        const auto copied = copy(c.file, objectId);
        // Without a successful copy there is no stamp to test with, so this stops the whole test.
        ASSERT_EQ(copied.status, protocol::kTransferOk) << c.name << ": " << copied.error;
        EXPECT_EQ(copied.objectStamp, "size=4;created=2024-03-09T14:05:07;modified=2024-03-09T14:05:07") << c.name;
        c.change(*this);
        const auto deleted = WpdDeleteObject(m_id, objectId, c.passStamp ? copied.objectStamp : std::string());
        EXPECT_EQ(deleted.status, c.status) << c.name;
        EXPECT_EQ(deleted.error, c.error) << c.name;
        // A changed object is a decision made by comparing stamps, not a failed device call, so
        // there is no code to report.
        EXPECT_EQ(deleted.hresult, 0) << c.name;
        // The file on disk confirms the status: it is gone exactly when the deletion reported
        // success.
        EXPECT_EQ(onPhone(c.file), c.status != protocol::kTransferOk) << c.name;
    }
    expectReleased(m_id);
}

TEST_F(WpdDeleteObjectTest, aStampThatCannotBeReadAgainDeletesNothing)
{
    const std::string objectId = addPhone();
    std::atomic_bool cancel = false;
    QTemporaryDir dir;
    const auto copied = WpdCopyObject("phone", objectId, dir.filePath(QStringLiteral("o.partial")).toStdString(), [](auto, auto) {}, cancel);
    ASSERT_EQ(copied.status, protocol::kTransferOk);
    EXPECT_EQ(copied.objectStamp, "size=4;created=;modified="); // this phone gives no dates

    devices::simulated::SimulatedFaults faults;
    faults.unreadableObjects = {"DCIM/100APPLE/IMG_0001.HEIC"};
    // The returned id is ignored because the phone keeps its ids when added again, so the one from
    // the healthy phone still names the same photo.
    addPhone(faults);
    const auto refused = WpdDeleteObject("phone", objectId, copied.objectStamp);
    // Being unable to compare is treated like a mismatch and nothing is deleted. The separate text
    // and the non-zero hresult distinguish it from a stamp that was read and differed.
    EXPECT_EQ(refused.status, protocol::kTransferChanged);
    EXPECT_EQ(refused.error, protocol::kStampUnreadableText);
    EXPECT_EQ(refused.hresult, hr::kGeneralFailure);
    // Still there: it can be read again.
    const auto again = WpdCopyObject("phone", objectId, dir.filePath(QStringLiteral("again.partial")).toStdString(), [](auto, auto) {}, cancel);
    EXPECT_EQ(again.status, protocol::kTransferOk) << again.error;
    expectReleased("phone");
}

// The injected code does not reach the result: hresult stays 0 and the text carries no number. The
// same out-of-memory code raised while creating the client values is reported as 0x8007000E.
TEST_F(WpdDeleteObjectTest, apartmentFailureHasItsFixedText)
{
    devices::simulated::SimulatedFaults faults;
    faults.apartmentHresult = hr::kOutOfMemory;
    const std::string objectId = addPhone(faults);
    const auto result = WpdDeleteObject("phone", objectId);
    EXPECT_EQ(result.status, protocol::kTransferError);
    EXPECT_EQ(result.error, "COM initialisation failed");
    EXPECT_EQ(result.hresult, 0);
}

TEST_F(WpdDeleteObjectTest, unpluggedDeviceIsUndeterminedAndCannotDelete)
{
    const std::string objectId = addPhone();
    // Removed only after the id was obtained, so both calls below use an id that was valid while
    // the phone was present. Its absence must read as undetermined and as an error, not as a
    // refusal.
    SimulatedDevices::remove("phone");
    EXPECT_EQ(WpdCanDelete("phone", objectId), -1);
    const auto result = WpdDeleteObject("phone", objectId);
    EXPECT_EQ(result.status, protocol::kTransferError);
    EXPECT_EQ(result.error, "Delete object failed (HRESULT 0x8007048F)");
}

} // namespace
} // namespace tarvane::wpd
