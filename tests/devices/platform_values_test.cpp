// Values at the platform boundary: text conversion, OLE dates, status codes, property value sets.
#include "devices/hresult.h"
#include "devices/ole_date.h"
#include "devices/property_values.h"
#include "devices/unicode.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

namespace tarvane::devices {
namespace {

TEST(Unicode, validTextRoundTripsThroughUtf16)
{
    for (const std::string text : {"", "IMG_0001.HEIC", "Jürgens iPhone", "写真", "emoji 😀 end", "\\\\?\\usb#vid_05ac&pid_12a8#ü"})
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text) << text;
    // A character beyond U+FFFF takes two units: U+1F600 less 0x10000 is 0xF600, whose upper ten
    // bits (0x3D) give D83D and lower ten (0x200) give DE00.
    EXPECT_EQ(Utf8ToUtf16("😀"), std::u16string(u"\xD83D\xDE00"));
}

TEST(Unicode, invalidInputBecomesReplacementCharacters)
{
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    // A malformed sequence yields one replacement character, not one for each byte: the four bytes
    // beyond the range become a single U+FFFD. The first literal is split because "\xFFb" would be
    // read as one longer hex escape.
    const Case cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},           // a byte that starts nothing
        {"a\xC3", u"a\uFFFD"},                 // truncated at the end
        {"\xC3(", u"\uFFFD("},                 // missing continuation: the next byte is kept
        {"\xC0\xAF", u"\uFFFD"},               // overlong
        {"\xED\xA0\x80", u"\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},       // beyond U+10FFFF
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << testing::PrintToString(c.utf8);
    EXPECT_EQ(Utf16ToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy"); // lone high surrogate
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");     // lone low surrogate
}

TEST(Unicode, lowerUnitsChangesOnlyAsciiLetters)
{
    EXPECT_EQ(LowerUnits(u"My IPAD Ä Apple"), u"my ipad Ä apple");
}

TEST(OleDate, convertsBothWaysAtTheEdgesOfTheRange)
{
    struct Case {
        double variant;
        SystemTime time;
    };
    // The whole part counts days from 1899-12-30 and the fraction is the time of day:
    // 0.58827546296 of 86400 seconds is 50827, which is 14:07:07. The last two rows are the first
    // and last days accepted.
    const Case cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0}},
        {2.5, {1900, 1, 1, 12, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0}},   // the fraction counts forward also before 1899-12-30
        {45360.58827546296, {2024, 3, 9, 14, 7, 7}},
        {-657434.0, {100, 1, 1, 0, 0, 0}},
        {2958465.0, {9999, 12, 31, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SystemTime time;
        ASSERT_TRUE(VariantTimeToSystemTime(c.variant, time)) << c.variant;
        EXPECT_EQ(time, c.time) << c.variant;
        // The doubles are not compared, since a time of day is rarely an exact binary fraction.
        // Converting back and comparing calendar fields tests what matters, to the second.
        double back = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(c.time, back));
        SystemTime again;
        ASSERT_TRUE(VariantTimeToSystemTime(back, again));
        EXPECT_EQ(again, c.time);
    }
}

TEST(OleDate, refusesValuesOutsideTheCalendar)
{
    SystemTime time;
    // The first two lie one day outside the accepted range. NaN is false in every ordered
    // comparison, so a test for "too small or too large" alone would let it through.
    for (double bad : {-657435.0, 2958466.0, std::nan(""), 1e300})
        EXPECT_FALSE(VariantTimeToSystemTime(bad, time)) << bad;
    double variant = 0;
    // 2023 has no 29 February, and hours end at 23: midnight belongs to the next day as hour 0.
    EXPECT_FALSE(SystemTimeToVariantTime({2023, 2, 29, 0, 0, 0}, variant));
    EXPECT_FALSE(SystemTimeToVariantTime({2024, 1, 1, 24, 0, 0}, variant));
}

TEST(OleDate, readsIsoTextAndRejectsMalformedText)
{
    SystemTime time;
    auto parsed = OleDateFromText("2024-03-09T14:05:07");
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(VariantTimeToSystemTime(parsed->days, time));
    EXPECT_EQ(time, (SystemTime{2024, 3, 9, 14, 5, 7}));
    EXPECT_TRUE(OleDateFromText("2024-03-09 14:05"));
    EXPECT_TRUE(OleDateFromText("2024-03-09T14:05:07Z"));
    // A date without a time is refused, as are impossible dates and trailing text, while the
    // seconds and a final Z above are optional.
    for (const char *bad : {"", "2024", "2024-03-09", "2024-13-01T00:00:00", "2024-02-30T00:00:00", "2024-03-09T14:05:07x",
                            "yesterday"})
        EXPECT_FALSE(OleDateFromText(bad)) << bad;
}

TEST(HResult, errnoMapsToTheMatchingSystemError)
{
    struct Case {
        int error;
        std::uint32_t hr;
    };
    // In the 0x8007 codes the low 16 bits are the Win32 error: EFBIG gives 0xDF, which is 223. An
    // errno of 0 still reads as a failure, so a caller that lost the cause does not report
    // success.
    const Case cases[] = {
        {ENOENT, 0x80070003}, {ENOTDIR, 0x80070003}, {EACCES, 0x80070005}, {EPERM, 0x80070005},
        {ENOSPC, 0x80070070}, {EDQUOT, 0x80070070},  {EROFS, 0x80070013},  {ENAMETOOLONG, 0x800700CE},
        {EIO, 0x8007001D},    {EFBIG, 0x800700DF},   {0, 0x80004005},       {EPROTO, 0x80004005},
    };
    for (const auto &c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(HResultFromErrno(c.error)), c.hr) << c.error;
    EXPECT_EQ(HResultFromWin32(5), hr::kAccessDenied);
    EXPECT_EQ(HResultFromWin32(223), hr::kFileTooLarge);
    // Zero and negative values pass through unchanged; wrapping them again would turn success into
    // a failure or alter a finished status code.
    EXPECT_EQ(HResultFromWin32(0), 0);
    EXPECT_EQ(HResultFromWin32(-5), -5);
}

TEST(PropertyValues, typedGettersTellMissingFromWrongType)
{
    PropertyValues values;
    ASSERT_EQ(values.SetValue(PropertyKey::Size, std::uint64_t{42}), hr::kOk);
    ASSERT_EQ(values.SetValue(PropertyKey::DateCreated, OtherTypeValue{}), hr::kOk);
    ASSERT_EQ(values.SetValue(PropertyKey::Size, std::uint64_t{43}), hr::kOk); // replaced, not added
    EXPECT_EQ(values.size(), 2u);

    std::uint64_t size = 0;
    EXPECT_EQ(values.GetUnsignedLargeIntegerValue(PropertyKey::Size, size), hr::kOk);
    EXPECT_EQ(size, 43u);
    bool flag = false;
    EXPECT_EQ(values.GetBoolValue(PropertyKey::CanDelete, flag), hr::kNotFound);
    std::uint32_t narrow = 0;
    // The stored 43 would fit into 32 bits, but the getter goes by the stored type, not the value.
    // A key that was never set gives kNotFound instead.
    EXPECT_EQ(values.GetUnsignedIntegerValue(PropertyKey::Size, narrow), hr::kTypeMismatch);
    PropertyValue any;
    // The untyped getter also hands out a value that none of the typed getters could return.
    EXPECT_EQ(values.GetValue(PropertyKey::DateCreated, any), hr::kOk);
    EXPECT_TRUE(std::holds_alternative<OtherTypeValue>(any));
}

} // namespace
} // namespace tarvane::devices
