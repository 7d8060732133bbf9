// Device failures in words: the host's "<step> failed (HRESULT 0x...)" never reaches the screen as a code.
#include "app/models/device_error_text.h"

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;

TEST(DeviceErrorTextTest, eachCodeReadsAsWhatItMeansWhereItHappened)
{
    const struct {
        const char16_t *text;
        const char16_t *plain;
    } cases[] = {
        {u"copy failed: Read from device failed (HRESULT 0x8007001F)", u"copy failed: The phone stopped sending this file."},
        {u"Read from device failed (HRESULT 0x80070079)", u"The phone stopped responding while sending this file."},
        {u"Open object stream failed (HRESULT 0x8007045D)", u"The connection to the phone broke off while it sent this file."},
        {u"Open device failed (HRESULT 0x8007048F)", u"The phone was disconnected."},
        {u"Open device failed (HRESULT 0x80070005)", u"The phone refused access. Unlock it and make sure it trusts this computer."},
        {u"kept on device (delete failed: Delete object failed (HRESULT 0x80070005))",
         u"kept on device (delete failed: The phone does not allow deleting this file.)"},
        {u"Read from device failed (HRESULT 0x80070002)", u"The file is no longer on the phone."},
        {u"Create staging file failed (HRESULT 0x80070003)", u"The destination folder is gone."},
        {u"Write staging file failed (HRESULT 0x80070070)", u"The destination drive is full."},
        // The same code means something else at another step.
        {u"Open device failed (HRESULT 0x8007001F)", u"The phone reported a failure."},
        // A code the table does not know keeps its step, in words, and loses the code.
        {u"Read from device failed (HRESULT 0x80991234)", u"Reading from the phone failed."},
        {u"Write staging file failed (HRESULT 0x80991234)", u"Writing to the destination folder failed."},
        {u"Could not list the device files: Open device failed (HRESULT 0x800700AA)",
         u"Could not list the device files: Another program is using the phone."},
        // Text without a code is left alone.
        {u"copy failed: device not connected", u"copy failed: device not connected"},
        {u"verification failed: the copy on disk differs from what the device sent",
         u"verification failed: the copy on disk differs from what the device sent"},
        {u"", u""},
    };
    for (const auto &c : cases) {
        const QString plain = plainDeviceErrors(QString::fromUtf16(c.text));
        EXPECT_EQ(plain, QString::fromUtf16(c.plain)) << QString::fromUtf16(c.text).toStdString();
        EXPECT_FALSE(plain.contains(u"HRESULT"_s));
    }
}

} // namespace
} // namespace tarvane::app
