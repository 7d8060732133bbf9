#pragma once

#include "devices/portable_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tarvane::devices::test {

// One whole resource of an object read in chunks of `chunk` bytes, as a copy reads it.
// status gets the result that ended the read: GetStream's failure, or the last Read.
inline std::string readResource(DeviceContent &content, const std::u16string &objectId, ResourceKey resource,
                                std::uint32_t chunk, HResult &status, std::uint32_t *advised = nullptr)
{
    std::unique_ptr<DeviceResources> resources;
    EXPECT_EQ(content.Transfer(resources), hr::kOk);
    std::unique_ptr<ObjectStream> stream;
    std::uint32_t advisedSize = 0;
    status = resources->GetStream(objectId, resource, StorageMode::Read, advisedSize, stream);
    if (advised)
        *advised = advisedSize;
    std::string data;
    if (Failed(status))
        return data;
    std::string buffer(chunk, '\0');
    for (;;) {
        std::uint32_t read = 0;
        status = stream->Read(buffer.data(), chunk, read);
        if (Failed(status) || read == 0)
            return data;
        data.append(buffer, 0, read);
    }
}

// The whole object read through its default resource.
inline std::string readObject(DeviceContent &content, const std::u16string &objectId, std::uint32_t chunk,
                              HResult &status, std::uint32_t *advised = nullptr)
{
    return readResource(content, objectId, ResourceKey::Default, chunk, status, advised);
}

} // namespace tarvane::devices::test
