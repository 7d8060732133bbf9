// The helpers every device operation shares: failure texts, apartments, name classes, date texts.
#include "host/wpd/wpd_media.h"
#include "host/wpd/wpd_support.h"

#include "devices/portable_device.h"
#include "simulated_phone.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarvane::wpd {
namespace {

using namespace devices;

TEST(WpdFailureText, namesTheStepAndTheStatusInUpperCaseHex)
{
    // The status is printed as eight digits with leading zeros, whatever its size, so the small
    // Win32 code 0x1F reads 0x0000001F.
    EXPECT_EQ(WpdFailureText("Open device", hr::kAccessDenied), "Open device failed (HRESULT 0x80070005)");
    EXPECT_EQ(WpdFailureText("GetDevices", 0x1F), "GetDevices failed (HRESULT 0x0000001F)");
    // The buffer holds 96 bytes: a longer step is cut, never overrun.
    const std::string text = WpdFailureText(std::string(120, 's').c_str(), hr::kFail);
    // 95 characters and the terminating zero fill the 96 bytes. The step alone uses them up, so
    // neither "failed" nor the status is left in the text.
    EXPECT_EQ(text, std::string(95, 's'));
}

TEST(WpdTextConversion, emptyStaysEmptyAndTextRoundTrips)
{
    EXPECT_TRUE(Utf8ToWide("").empty());
    EXPECT_TRUE(WideToUtf8(u"").empty());
    // The ë takes two bytes in UTF-8 and one unit in UTF-16, so a conversion that copied unit by
    // unit would fail here.
    EXPECT_EQ(WideToUtf8(Utf8ToWide("Zoë's iPad")), "Zoë's iPad");
}

TEST(ComApartmentGuard, keepsAnotherApartmentAndLeavesOnlyWhatItEntered)
{
    // An apartment belongs to a thread. A thread of its own starts with none and leaves the test
    // runner's thread as it was.
    std::thread([] {
        ASSERT_EQ(EnterSingleThreadedApartment(), hr::kOk);
        {
            ComApartmentGuard guard;
            // The thread is single-threaded already, so the guard cannot enter its own kind. It
            // reports kChangedMode, and the caller may still work.
            EXPECT_TRUE(guard.usable());
            EXPECT_EQ(guard.result(), hr::kChangedMode);
        }
        // The guard entered nothing above, so its end must not leave the apartment that the thread
        // entered itself.
        EXPECT_EQ(CurrentApartment(), ApartmentKind::SingleThreaded);
        LeaveApartment();
        {
            ComApartmentGuard guard;
            EXPECT_EQ(guard.result(), hr::kOk);
            EXPECT_EQ(CurrentApartment(), ApartmentKind::Multithreaded);
        }
        EXPECT_EQ(CurrentApartment(), ApartmentKind::None);
    }).join();
}

TEST(WpdClassifyName, classifiesByTheLastExtensionIgnoringCase)
{
    struct Case {
        std::u16string name;
        WpdMediaClass expected;
    };
    // Only what follows the last dot counts: "archive.tar.gz" is judged by "gz", and ".jpg" is a
    // photo with nothing before its dot. "jpg" has no dot, and the space in "x.JPG " belongs to
    // the extension, so both are Other.
    const Case cases[] = {
        {u"IMG_0001.HEIC", WpdMediaClass::Photo},   {u"Photo.JPEG", WpdMediaClass::Photo},
        {u"x.heif", WpdMediaClass::Photo},          {u"x.Dng", WpdMediaClass::Photo},
        {u"x.gif", WpdMediaClass::Photo},           {u"x.TIF", WpdMediaClass::Photo},
        {u"x.tiff", WpdMediaClass::Photo},          {u".jpg", WpdMediaClass::Photo},
        {u"IMG_0002.PNG", WpdMediaClass::Screenshot}, {u"IMG_0003.MOV", WpdMediaClass::Video},
        {u"x.mp4", WpdMediaClass::Video},           {u"x.M4V", WpdMediaClass::Video},
        {u"IMG_0001.AAE", WpdMediaClass::Sidecar},  {u"archive.tar.gz", WpdMediaClass::Other},
        {u"README", WpdMediaClass::Other},          {u"name.", WpdMediaClass::Other},
        {u"", WpdMediaClass::Other},                {u"jpg", WpdMediaClass::Other},
        {u"x.jpg.txt", WpdMediaClass::Other},       {u"x.JPG ", WpdMediaClass::Other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WpdClassifyName(c.name), c.expected) << WideToUtf8(c.name);
}

TEST(WpdFormatDate, formatsDatesAndGivesEmptyTextForAnythingElse)
{
    PropertyValues values;
    (void)values.SetValue(PropertyKey::DateCreated, test::date("2024-03-09T14:05:07"));
    (void)values.SetValue(PropertyKey::DateModified, OtherTypeValue{});
    (void)values.SetValue(PropertyKey::Size, OleDate{1e9}); // a date beyond the calendar
    EXPECT_EQ(WpdFormatDate(values, PropertyKey::DateCreated), "2024-03-09T14:05:07");
    EXPECT_EQ(WpdFormatDate(values, PropertyKey::DateModified), "");
    EXPECT_EQ(WpdFormatDate(values, PropertyKey::Size), "");
    // CanDelete was never set, so a missing value reads like one of the wrong type.
    EXPECT_EQ(WpdFormatDate(values, PropertyKey::CanDelete), "");
}

} // namespace
} // namespace tarvane::wpd
