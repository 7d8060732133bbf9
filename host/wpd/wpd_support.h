#pragma once

#include "devices/hresult.h"

#include <string>
#include <string_view>

// What every device operation shares: the apartment rule, failure texts and text conversion.
namespace tarvane::wpd {

using devices::HResult;

// Enters a multithreaded apartment for the life of an operation. A thread that already has the
// other kind of apartment keeps it (and it is not left); any other failure means the operation stops.
class ComApartmentGuard {
public:
    ComApartmentGuard();
    ~ComApartmentGuard();
    ComApartmentGuard(const ComApartmentGuard &) = delete;
    ComApartmentGuard &operator=(const ComApartmentGuard &) = delete;

    [[nodiscard]] bool usable() const;
    [[nodiscard]] HResult result() const { return m_result; }

private:
    HResult m_result;
    bool m_leave;
};

// "<step> failed (HRESULT 0x80070005)", cut to 95 characters as the fixed 96-byte buffer holds.
[[nodiscard]] std::string WpdFailureText(const char *step, HResult hr);

[[nodiscard]] std::u16string Utf8ToWide(std::string_view text);
[[nodiscard]] std::string WideToUtf8(std::u16string_view text);

inline constexpr const char *kApartmentFailureText = "COM initialisation failed";

} // namespace tarvane::wpd
