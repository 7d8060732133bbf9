// Delete permission and deletion: the three answers, refusals told apart from failures.
#include "host/wpd/wpd_operations.h"
#include "host/wpd/wpd_support.h"

#include "simulated_phone.h"

namespace tarvane::wpd {
namespace {

using namespace test;
using namespace devices;

class WpdDeleteObjectTest : public SimulatedDeviceTest {
protected:
    // Adds the phone with one photo and returns the photo's object id.
    static std::string addPhone(const devices::simulated::SimulatedFaults &faults = {})
    {
        auto device = phone({file("DCIM/100APPLE/IMG_0001.HEIC", "heic"), file("DCIM/100APPLE/IMG_0002.HEIC", "other")});
        SimulatedDevices::add(device);
        // Listed while healthy; the same device added again keeps its object ids.
        const std::string objectId = WpdEnumerateMedia("phone").items.at(0).objectId;
        device.faults = faults;
        SimulatedDevices::add(device);
        return objectId;
    }
};

TEST_F(WpdDeleteObjectTest, canDeleteAnswersYesNoOrUndetermined)
{
    struct Case {
        const char *name;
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
        if (faults.apartmentHresult)
            continue;
        expectReleased("phone");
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
    EXPECT_EQ(SimulatedDevices::stats("phone")->lastDesiredAccess, kGenericRead | kGenericWrite);
    EXPECT_EQ(WpdEnumerateMedia("phone").items.size(), 1u);

    result = WpdDeleteObject("phone", objectId);
    EXPECT_EQ(result.status, protocol::kTransferError);
    EXPECT_EQ(result.error, "Delete object failed (HRESULT 0x80070002)");
    EXPECT_EQ(result.hresult, hr::kFileNotFound);
    expectReleased("phone");
}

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
        EXPECT_EQ(static_cast<std::uint32_t>(result.hresult), c.hresult) << c.name;
        EXPECT_EQ(result.error, WpdFailureText("Delete object", result.hresult)) << c.name;
        EXPECT_EQ(result.bytesWritten, 0) << c.name;
        expectReleased("phone");
    }
}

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
    SimulatedDevices::remove("phone");
    EXPECT_EQ(WpdCanDelete("phone", objectId), -1);
    const auto result = WpdDeleteObject("phone", objectId);
    EXPECT_EQ(result.status, protocol::kTransferError);
    EXPECT_EQ(result.error, "Delete object failed (HRESULT 0x8007048F)");
}

} // namespace
} // namespace tarvane::wpd
