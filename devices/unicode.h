#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 conversion. Each invalid UTF-8 sequence and each unpaired surrogate becomes U+FFFD,
// as the system's code-page conversion does.
namespace tarvane::devices {

[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);

// A device's file name, which may hold bytes that are not valid UTF-8 (names on Linux are bytes): valid
// sequences are decoded, and each byte of an invalid one becomes the lone surrogate U+DC00 + byte, which no
// valid UTF-8 decodes to. So two names that differ in such bytes stay two names, and NameBytes gives the
// bytes back.
[[nodiscard]] std::u16string NameToUtf16(std::string_view bytes);
[[nodiscard]] std::string NameBytes(std::u16string_view name);

// A device's file name as UTF-8 text for people and the application. A name that is valid Unicode is itself,
// and `escaped` false. Otherwise `escaped` is true, each byte NameToUtf16 kept (and each other lone
// surrogate unit) reads "\xFF" ("\uD800"), two or four upper-case hex digits, and each backslash of the name
// "\x5C", so that no escape can be mistaken for characters the name holds.
struct NameText {
    std::string text;
    bool escaped = false;
};
[[nodiscard]] NameText NameTextOf(std::u16string_view name);

// Lower-cases one UTF-16 unit at a time as the C locale's towlower does: only A-Z change.
[[nodiscard]] std::u16string LowerUnits(std::u16string_view text);

} // namespace tarvane::devices
