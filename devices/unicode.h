#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 conversion. Each invalid UTF-8 sequence and each unpaired surrogate becomes U+FFFD,
// as the system's code-page conversion does.
namespace tarvane::devices {

[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);

// Lower-cases one UTF-16 unit at a time as the C locale's towlower does: only A-Z change.
[[nodiscard]] std::u16string LowerUnits(std::u16string_view text);

} // namespace tarvane::devices
