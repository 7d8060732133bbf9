#pragma once

#include "devices/device_backend.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tarvane::devices {

// A resource the backend already holds whole (a thumbnail), read from its start.
class MemoryStream : public ObjectStream {
public:
    explicit MemoryStream(std::string bytes) : m_bytes(std::move(bytes)) {}

    HResult Read(void *buffer, std::uint32_t size, std::uint32_t &read) override
    {
        read = static_cast<std::uint32_t>(std::min<std::size_t>(size, m_bytes.size() - m_offset));
        std::memcpy(buffer, m_bytes.data() + m_offset, read);
        m_offset += read;
        return hr::kOk;
    }
    bool DeviceFinished() const override { return true; }

private:
    std::string m_bytes;
    std::size_t m_offset = 0;
};

} // namespace tarvane::devices
