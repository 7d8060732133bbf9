// The apartment a thread enters before it uses devices: entered once, counted, left once per entry.
#include "devices/portable_device.h"
#include "devices/simulated/simulated_devices.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarvane::devices {
namespace {

using simulated::SimulatedDevices;

// Each case runs on a fresh thread so that no apartment is left over from another test.
template<typename Body>
void onFreshThread(Body body)
{
    std::thread thread(body);
    thread.join();
}

TEST(Apartment, entriesAreCountedAndTheOtherKindIsRefused)
{
    onFreshThread([] {
        EXPECT_EQ(CurrentApartment(), ApartmentKind::None);
        EXPECT_EQ(EnterMultithreadedApartment(), hr::kOk);
        EXPECT_EQ(EnterMultithreadedApartment(), hr::kFalse);
        EXPECT_EQ(EnterSingleThreadedApartment(), hr::kChangedMode);
        LeaveApartment();
        EXPECT_EQ(CurrentApartment(), ApartmentKind::Multithreaded);
        LeaveApartment();
        EXPECT_EQ(CurrentApartment(), ApartmentKind::None);
        LeaveApartment(); // one leave too many changes nothing
        EXPECT_EQ(EnterSingleThreadedApartment(), hr::kOk);
        EXPECT_EQ(EnterMultithreadedApartment(), hr::kChangedMode);
        LeaveApartment();
    });
}

TEST(Apartment, aPresentDeviceCanImposeAFailureOnEveryEntry)
{
    SimulatedDevices::clear();
    simulated::SimulatedDevice device;
    device.faults.apartmentHresult = hr::kOutOfMemory;
    const std::string id = SimulatedDevices::add(device);
    onFreshThread([] {
        EXPECT_EQ(EnterMultithreadedApartment(), hr::kOutOfMemory);
        EXPECT_EQ(CurrentApartment(), ApartmentKind::None);
    });
    SimulatedDevices::remove(id);
    onFreshThread([] {
        EXPECT_EQ(EnterMultithreadedApartment(), hr::kOk);
        LeaveApartment();
    });
}

} // namespace
} // namespace tarvane::devices
