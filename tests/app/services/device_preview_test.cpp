// The preview of a device's object as the application reads it: each status of the host's reply, the replies
// that break the protocol, and the request and reply across the real messenger and codec.
#include "app/models/device_access_exception.h"
#include "app/models/device_preview.h"
#include "app/services/device_client/device_records.h"
#include "app/services/device_client/reply_reading.h"
#include "app/services/wpd_channel.h"
#include "engine/bridge_error.h"
#include "protocol/bridge_protocol.h"
#include "support/async_test.h"
#include "tests/app/support/fake_wpd_host.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace tarvane;
using namespace tarvane::app;
using namespace Qt::StringLiterals;
using engine::EncodableBytes;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using test::await;
using test::FakeWpdHost;
using Answer = FakeWpdHost::Answer;

namespace {

EncodableBytes encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QBuffer writes straight into `bytes`, but only once it is open for writing; without this the
    // save fails.
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns one.
    EXPECT_TRUE(picture.save(&buffer, format));
    return EncodableBytes(bytes.begin(), bytes.end());
}

QImage filled(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // A new QImage of a given size has uninitialised pixels, so the fill is what makes the encoded
    // bytes the same on each run.
    picture.fill(Qt::darkCyan);
    return picture;
}

// Made when first asked for, once the test program's application exists.
const EncodableBytes &jpeg160x120()
{
    static const EncodableBytes bytes = encoded(filled(160, 120), "JPEG");
    return bytes;
}

EncodableMap okReply(EncodableBytes picture, const char *format, std::int64_t width, std::int64_t height)
{
    // The size is written as given and is not taken from the picture, so a caller that wants a
    // valid reply must pass the picture's true width and height.
    return {{"status", "ok"}, {"picture", std::move(picture)}, {"format", format}, {"width", width}, {"height", height}};
}

QByteArray asByteArray(const EncodableBytes &bytes)
{
    // The constructor copies the bytes, so the result does not depend on the argument staying
    // alive.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// The text of a MalformedReplyError, or a note that there was none.
std::string malformedTextOf(const EncodableValue &reply)
{
    // Only a malformed reply is caught. A DeviceAccessException would leave this function and fail
    // the test, and a reply that is accepted returns a note that matches no expected text.
    try {
        (void)reply::previewOf(reply);
    } catch (const reply::MalformedReplyError &error) {
        return error.what();
    }
    return "<no MalformedReplyError>";
}

} // namespace

TEST(DevicePreviewTest, anOkReplyIsThePictureAndTheOtherStatusesAreNone)
{
    const std::optional<DevicePreview> jpeg = reply::previewOf(okReply(jpeg160x120(), "jpeg", 160, 120));
    ASSERT_TRUE(jpeg);
    // The whole record is compared: the bytes must arrive unchanged, with no new encoding on the
    // way, beside the format and size the reply declares.
    EXPECT_EQ(*jpeg, DevicePreview(asByteArray(jpeg160x120()), "jpeg", QSize(160, 120)));
    const std::optional<DevicePreview> png = reply::previewOf(okReply(encoded(filled(16, 12), "PNG"), "png", 16, 12));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->format(), "png");

    // A device without a preview that can be shown: nothing to show, whatever else the reply holds.
    for (const char *status : {"none", "damaged", "tooLarge"}) {
        // These statuses are answers, not failures, so neither the error text nor an attached
        // picture has an effect: the first must not throw and the second must not be passed on.
        EXPECT_EQ(reply::previewOf(EncodableMap{{"status", status}, {"error", "why"}}), std::nullopt) << status;
        EXPECT_EQ(reply::previewOf(EncodableMap{{"status", status}, {"picture", jpeg160x120()}}), std::nullopt) << status;
    }
}

TEST(DevicePreviewTest, anErrorReplyThrowsWithTheHostsText)
{
    const auto messageOf = [](const EncodableMap &reply) {
        try {
            (void)reply::previewOf(reply);
        } catch (const DeviceAccessException &failure) {
            return failure.message();
        }
        return u"<no DeviceAccessException>"_s;
    };
    // The host's text is the message as it stands, with nothing added from the separate hresult.
    // Without a text the message is "no result", so the caller never gets an empty one.
    EXPECT_EQ(messageOf({{"status", "error"}, {"error", "Open device failed (HRESULT 0x8007048F)"}, {"hresult", std::int64_t{-2147023729}}}),
              u"Open device failed (HRESULT 0x8007048F)"_s);
    EXPECT_EQ(messageOf({{"status", "error"}}), u"no result"_s);
}

TEST(DevicePreviewTest, repliesThatBreakTheProtocolAreMalformed)
{
    // Both helpers take the map by value and return the changed copy, so each case starts from the
    // same valid reply and breaks one thing in it.
    const auto without = [](EncodableMap map, const char *key) {
        map.erase(key);
        return map;
    };
    const auto with = [](EncodableMap map, const char *key, EncodableValue value) {
        map[key] = std::move(value);
        return map;
    };
    const EncodableMap ok = okReply(jpeg160x120(), "jpeg", 160, 120);
    // Growing the bytes pads them behind the JPEG data and leaves its beginning in place, so the
    // format still matches and only the length can be at fault. The bound of 2097152 bytes is
    // itself allowed; 2097153 is the first length refused.
    EncodableBytes oversized = jpeg160x120();
    oversized.resize(protocol::kMaxPreviewBytes + 1);
    EncodableBytes atTheBound = jpeg160x120();
    atTheBound.resize(protocol::kMaxPreviewBytes);
    ASSERT_TRUE(reply::previewOf(with(ok, "picture", atTheBound))) << "a picture of exactly the bound passes";

    struct Case {
        const char *name;
        EncodableValue reply;
        const char *why;
    };
    // The status is matched with its case, and an empty picture counts as none. The format has to
    // agree with the bytes themselves: "png" over JPEG data is refused, and so is "jpeg" over
    // bytes of another kind. A side may be a 32-bit or 64-bit integer from 1 to 4096. The height
    // of 1 << 40 has only zeros in its low 32 bits, so it must be compared before it is narrowed
    // to an int, where it would turn into 0 and be reported for the wrong reason.
    const Case cases[] = {
        {"null", EncodableValue(), "the reply is not a map"},
        {"a list", EncodableList{ok}, "the reply is not a map"},
        {"no status", without(ok, "status"), "no \"status\""},
        {"a status of another type", with(ok, "status", true), "no \"status\""},
        {"an unknown status", with(ok, "status", "OK"), "unknown status \"OK\""},
        {"no picture", without(ok, "picture"), "\"picture\" is not bytes"},
        {"the picture as a text", with(ok, "picture", std::string(jpeg160x120().begin(), jpeg160x120().end())), "\"picture\" is not bytes"},
        {"an empty picture", with(ok, "picture", EncodableBytes{}), "\"picture\" is not bytes"},
        {"a picture past the bound", with(ok, "picture", oversized), "\"picture\" is larger than 2097152 bytes"},
        {"no format", without(ok, "format"), "\"format\" does not name the picture's bytes"},
        {"another format's name", with(ok, "format", "png"), "\"format\" does not name the picture's bytes"},
        {"bytes of no format", with(ok, "picture", EncodableBytes{'G', 'I', 'F', '8'}), "\"format\" does not name the picture's bytes"},
        {"no width", without(ok, "width"), "\"width\" is not a positive integer"},
        {"a width of 0", with(ok, "width", std::int64_t{0}), "\"width\" is not a positive integer"},
        {"a width as a text", with(ok, "width", "160"), "\"width\" is not a positive integer"},
        {"a negative height", with(ok, "height", std::int32_t{-120}), "\"height\" is not a positive integer"},
        {"a height past the bound", with(ok, "height", std::int64_t{protocol::kMaxPreviewSide + 1}), "\"height\" is more than 4096 pixels"},
        {"a height beyond an int", with(ok, "height", std::int64_t{1} << 40), "\"height\" is more than 4096 pixels"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(malformedTextOf(c.reply), std::string("Malformed preview: ") + c.why) << c.name;
}

namespace {

// The application side and a scripted host, joined by the real messenger and codec.
class PreviewChannelTest : public ::testing::Test
{
protected:
    // The link has to stay first: members are built in the order of declaration, and the host and
    // the channel are each made from one of its ends. They are also destroyed before it.
    engine::MessengerLink link;
    FakeWpdHost host{link.hostEnd()};
    WpdChannel channel{link.appEnd()};
};

} // namespace

TEST_F(PreviewChannelTest, asksForTheObjectAndGetsAPictureThatDecodesToItsSize)
{
    host.answer(protocol::method::kGetPreview, Answer::with(okReply(jpeg160x120(), "jpeg", 160, 120)));
    const std::optional<DevicePreview> preview = await(channel.preview(u"dev-1"_s, u"o42"_s));

    ASSERT_EQ(host.calls().size(), 1u);
    EXPECT_EQ(host.calls()[0].method, "getPreview");
    // Comparing the complete map also shows that nothing beyond the two ids is sent.
    EXPECT_EQ(host.calls()[0].arguments, (EncodableValue(EncodableMap{{"id", "dev-1"}, {"objectId", "o42"}})));
    ASSERT_TRUE(preview);
    // The format from the reply is handed to the decoder, and the decoded size is then held
    // against the declared one. This ties the three fields together after the trip through the
    // codec.
    const QImage picture = QImage::fromData(preview->picture(), preview->format().constData());
    EXPECT_EQ(picture.size(), QSize(160, 120));
    EXPECT_EQ(preview->size(), picture.size());
}

TEST_F(PreviewChannelTest, aMalformedReplyAndABridgeErrorReachTheCallerAsTheirOwnFailures)
{
    // The reply claims "ok" but lacks the format and the size, so it fails while being read on the
    // application's side, after the bridge has delivered it without error.
    host.answer(protocol::method::kGetPreview, Answer::with(EncodableMap{{"status", "ok"}, {"picture", jpeg160x120()}}));
    EXPECT_THROW(await(channel.preview(u"dev-1"_s, u"o42"_s)), reply::MalformedReplyError);

    host.answer(protocol::method::kGetPreview, Answer::error("bad_args", "getPreview requires id and objectId"));
    try {
        // The failure comes from the scripted answer, not from the empty object id. The line after
        // the call is needed because a call that did not throw would otherwise skip the catch and
        // pass.
        await(channel.preview(u"dev-1"_s, QString()));
        ADD_FAILURE() << "no BridgeError";
    } catch (const engine::BridgeError &error) {
        EXPECT_EQ(error.code(), "bad_args");
    }

    // The new answer replaces the error, and the same channel is used on: neither failure before
    // it may leave the channel unable to serve the next call.
    host.answer(protocol::method::kGetPreview, Answer::with(EncodableMap{{"status", "none"}}));
    EXPECT_EQ(await(channel.preview(u"dev-1"_s, u"o43"_s)), std::nullopt);
}
