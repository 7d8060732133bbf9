/*
 * Converts text between UTF-8 and UTF-16 in two ways: a lossy one that puts U+FFFD in place of
 * damage, and one for file names that keeps damaged bytes recoverable. Both decode through
 * decodeUtf8, whose callback decides what an invalid run turns into. On the way back the name
 * functions pick out the kept bytes and hand everything else to Utf16ToUtf8. No state is held
 * between calls.
 */
#include "devices/unicode.h"

#include <cstdint>
#include <cstdio>

namespace tarvane::devices {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// Does no checking, so callers must pass a code point up to 0x10FFFF that is not a surrogate.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

namespace {

// Only bytes from 0x80 up can be part of an invalid run, so the kept units span U+DC80 to U+DCFF.
constexpr char16_t kKeptByteBase = 0xDC00;

bool highSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool lowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes UTF-8; `invalid` receives the bytes of each maximal invalid prefix.
template <typename OnInvalid>
std::u16string decodeUtf8(std::string_view text, OnInvalid invalid)
{
    std::u16string out;
    // Enough for the whole result: no sequence yields more units than it has bytes, and both
    // callbacks add at most one unit per byte.
    out.reserve(text.size());
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Stays 0 for a stray continuation byte or a lead of 0xF8 and above, which makes that
        // single byte invalid.
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, cp = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, cp = lead & 0x07, minimum = 0x10000;
        }
        std::size_t consumed = 1;
        bool valid = length != 0;
        // The byte that breaks a sequence is not consumed: E2 82 41 reports E2 82 as invalid, then
        // decodes 41 as "A".
        while (valid && consumed < length) {
            if (i + consumed >= size || (bytes[i + consumed] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (bytes[i + consumed] & 0x3F);
            ++consumed;
        }
        // Overlong forms such as C0 80 fail the minimum. Encoded surrogates must fail too: ED B2
        // 80 would otherwise decode to U+DC80, the unit that stands for a kept byte 80, and two
        // different names would become equal.
        if (!valid || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // One call per maximal invalid prefix, then resynchronise on the next byte.
            invalid(out, text.substr(i, consumed));
            i += consumed;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += consumed;
    }
    return out;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    return decodeUtf8(text, [](std::u16string &out, std::string_view) { out.push_back(kReplacement); });
}

std::u16string NameToUtf16(std::string_view bytes)
{
    return decodeUtf8(bytes, [](std::u16string &out, std::string_view invalid) {
        for (const char byte : invalid)
            out.push_back(static_cast<char16_t>(kKeptByteBase + static_cast<unsigned char>(byte)));
    });
}

std::string NameBytes(std::u16string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        // Pairs are recognised first because the low half of a real one can lie in the kept range:
        // U+10080 is D800 DC80.
        const bool paired = highSurrogate(unit) && i + 1 < name.size() && lowSurrogate(name[i + 1]);
        if (!paired && unit >= kKeptByteBase + 0x80 && unit <= kKeptByteBase + 0xFF) {
            out.push_back(static_cast<char>(unit - kKeptByteBase));
            continue;
        }
        // A lone surrogate outside the kept range comes out as U+FFFD, so such a name does not
        // survive the round trip.
        const std::size_t length = paired ? 2 : 1;
        out += Utf16ToUtf8(name.substr(i, length));
        i += length - 1;
    }
    return out;
}

NameText NameTextOf(std::u16string_view name)
{
    bool valid = true;
    for (std::size_t i = 0; i < name.size() && valid; ++i) {
        if (highSurrogate(name[i]) && i + 1 < name.size() && lowSurrogate(name[i + 1]))
            ++i;
        else if (highSurrogate(name[i]) || lowSurrogate(name[i]))
            valid = false;
    }
    // Backslashes stay as they are here; they are escaped only once the name needs some other
    // escape.
    if (valid)
        return {Utf16ToUtf8(name), false};
    std::string out;
    char hex[8];
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        if (highSurrogate(unit) && i + 1 < name.size() && lowSurrogate(name[i + 1])) {
            out += Utf16ToUtf8(name.substr(i, 2));
            ++i;
        } else if (unit >= kKeptByteBase + 0x80 && unit <= kKeptByteBase + 0xFF) {
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(unit - kKeptByteBase));
            out += hex;
        } else if (highSurrogate(unit) || lowSurrogate(unit)) {
            std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(unit));
            out += hex;
        } else if (unit == u'\\') {
            out += "\\x5C";
        } else {
            out += Utf16ToUtf8(name.substr(i, 1));
        }
    }
    return {std::move(out), true};
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string LowerUnits(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t &unit : out) {
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    return out;
}

} // namespace tarvane::devices
