/*
 * Pairs entering and leaving a thread's apartment, and makes the failure texts and string
 * conversions that device operations use.
 */
#include "host/wpd/wpd_support.h"

#include "devices/portable_device.h"
#include "devices/unicode.h"

#include <cstdint>
#include <cstdio>

namespace tarvane::wpd {

// m_result is declared before m_leave, so it is set when m_leave reads it.
ComApartmentGuard::ComApartmentGuard()
    : m_result(devices::EnterMultithreadedApartment()), m_leave(devices::Succeeded(m_result))
{
}

ComApartmentGuard::~ComApartmentGuard()
{
    if (m_leave)
        devices::LeaveApartment();
}

bool ComApartmentGuard::usable() const
{
    return devices::Succeeded(m_result) || m_result == devices::hr::kChangedMode;
}

std::string WpdFailureText(const char *step, HResult hr)
{
    char buffer[96];
    // Going through 32 unsigned bits keeps a negative code at eight digits where long has 64 bits.
    std::snprintf(buffer, sizeof buffer, "%s failed (HRESULT 0x%08lX)", step,
                  static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
    return buffer;
}

std::u16string Utf8ToWide(std::string_view text)
{
    return text.empty() ? std::u16string() : devices::Utf8ToUtf16(text);
}

std::string WideToUtf8(std::u16string_view text)
{
    return text.empty() ? std::string() : devices::Utf16ToUtf8(text);
}

} // namespace tarvane::wpd
