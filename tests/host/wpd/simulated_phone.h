#pragma once

// Simulated devices for the device-layer tests, and the checks that every test makes after an operation.
#include "devices/ole_date.h"
#include "devices/simulated/simulated_devices.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarvane::wpd::test {

using devices::simulated::SimulatedDevice;
using devices::simulated::SimulatedDevices;
using devices::simulated::SimulatedFile;

inline SimulatedFile file(std::string path, std::string bytes)
{
    return SimulatedFile::withBytes(std::move(path), std::move(bytes));
}

inline SimulatedFile sized(std::string path, std::uint64_t size) { return SimulatedFile::withSize(std::move(path), size); }

inline devices::PropertyValue date(const char *text) { return devices::PropertyValue{*devices::OleDateFromText(text)}; }

inline SimulatedDevice phone(std::vector<SimulatedFile> files, std::string id = "phone")
{
    SimulatedDevice device;
    device.id = std::move(id);
    device.files = std::move(files);
    return device;
}

// Starts and ends every test with no simulated device present.
class SimulatedDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        SimulatedDevices::clear();
        unsetenv("TARVANE_SIMULATED_DEVICES");
    }
    void TearDown() override { SimulatedDevices::clear(); }

    // Every connection, listing and stream of the device was released, and each opened one closed.
    static void expectReleased(const std::string &id)
    {
        const auto stats = SimulatedDevices::stats(id);
        ASSERT_TRUE(stats);
        EXPECT_EQ(stats->opens, stats->closes);
        EXPECT_EQ(stats->liveConnections, 0);
        EXPECT_EQ(stats->liveEnumerators, 0);
        EXPECT_EQ(stats->liveStreams, 0);
    }
};

} // namespace tarvane::wpd::test
