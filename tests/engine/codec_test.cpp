/*
 * Checks that StandardMethodCodec turns values, method calls and replies into bytes and back
 * without loss, and that it refuses bytes that do not form a complete message. Two parameterised
 * suites carry most of the cases: one encodes and decodes good values, the other feeds broken
 * bytes to decodeValue. Single tests cover what a table cannot show well, such as values that must
 * stay different from each other, the envelopes and the nesting limit. Decoding reports failure
 * through its result, so ok() is checked before value() is used.
 */
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarvane::engine;

namespace {

// The name becomes part of the test's name, so it must be unique in its suite and made of letters
// and digits only.
struct RoundTripCase {
    const char *name;
    EncodableValue value;
};

// Mixes a 32-bit 1 with a 64-bit 2 in one list and puts empty containers and a null inside others,
// so a width or a length that is lost at any level shows up in the comparison.
EncodableValue nested()
{
    EncodableMap inner{{"list", EncodableList{1, std::int64_t{2}, "drei", EncodableValue()}}, {"empty", EncodableMap{}}};
    return EncodableList{inner, EncodableList{}, EncodableList{EncodableList{true}}};
}

std::string longText(std::size_t n)
{
    return std::string(n, 'x');
}

// Every byte value, over and over: a picture is no text and may hold anything.
EncodableBytes allByteValues(std::size_t n)
{
    EncodableBytes bytes(n);
    // The cast keeps the low 8 bits: at i = 37 the product 259 becomes 3. As 7 and 256 share no
    // factor, 256 bytes in a row hold each value once.
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

} // namespace

TEST_P(CodecRoundTrip, decodesWhatItEncoded)
{
    // Every value comes back exactly: type, width and bit pattern.
    const auto &value = GetParam().value;
    const auto bytes = StandardMethodCodec::encodeValue(value);
    const auto decoded = StandardMethodCodec::decodeValue(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // The nan case passes only because EncodableValue does not compare doubles with plain ==,
    // under which a NaN differs from itself.
    EXPECT_EQ(decoded.value(), value) << toDebugString(decoded.value()) << " vs " << toDebugString(value);
}

// The lengths sit on both sides of each change in the size prefix. Up to 253 the size is one byte;
// from 254 it is the byte 254 and 16 bits; from 65536 it is the byte 255 and 32 bits. So 253 and
// 254, and 65535 and 65536, take different paths in both encoder and decoder.
INSTANTIATE_TEST_SUITE_P(
    Values, CodecRoundTrip,
    ::testing::Values(
        RoundTripCase{"null", EncodableValue()}, RoundTripCase{"true", true}, RoundTripCase{"false", false},
        RoundTripCase{"int32zero", std::int32_t{0}}, RoundTripCase{"int32min", std::numeric_limits<std::int32_t>::min()},
        RoundTripCase{"int64min", std::numeric_limits<std::int64_t>::min()},
        RoundTripCase{"int64max", std::numeric_limits<std::int64_t>::max()},
        RoundTripCase{"hresultAccessDenied", std::int64_t{-2147024891}}, RoundTripCase{"double", 3.25},
        RoundTripCase{"negativeZero", -0.0}, RoundTripCase{"nan", std::numeric_limits<double>::quiet_NaN()},
        RoundTripCase{"infinity", -std::numeric_limits<double>::infinity()}, RoundTripCase{"emptyString", ""},
        RoundTripCase{"nonAscii", "Fotos \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7"},
        RoundTripCase{"length253", longText(253)}, RoundTripCase{"length254", longText(254)},
        RoundTripCase{"length65535", longText(65535)}, RoundTripCase{"length65536", longText(65536)},
        RoundTripCase{"emptyBytes", EncodableBytes{}}, RoundTripCase{"bytes253", allByteValues(253)},
        RoundTripCase{"bytes65536", allByteValues(65536)},
        RoundTripCase{"bytesInAMap", EncodableMap{{"bytes", allByteValues(300)}, {"width", std::int64_t{160}}}},
        RoundTripCase{"emptyList", EncodableList{}}, RoundTripCase{"emptyMap", EncodableMap{}},
        RoundTripCase{"nested", nested()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CodecTest, intWidthsStayDistinct)
{
    // A 32-bit 5 and a 64-bit 5 are different values on the wire.
    const auto decoded = StandardMethodCodec::decodeValue(StandardMethodCodec::encodeValue(std::int32_t{5}));
    ASSERT_TRUE(decoded.ok());
    EXPECT_TRUE(decoded.value().is<std::int32_t>());
    EXPECT_NE(EncodableValue(std::int32_t{5}), EncodableValue(std::int64_t{5}));
}

TEST(CodecTest, bytesAndTextStayDistinct)
{
    // The same octets as bytes and as a text are different values on the wire and after it.
    const EncodableValue bytes = EncodableBytes{'a', 'b'};
    const EncodableValue text = "ab";
    // Both have the size 2 and the same two octets, so the type byte in front, 8 for bytes and 7
    // for text, is all that tells them apart.
    EXPECT_NE(StandardMethodCodec::encodeValue(bytes), StandardMethodCodec::encodeValue(text));
    EXPECT_NE(bytes, text);
    const auto decoded = StandardMethodCodec::decodeValue(StandardMethodCodec::encodeValue(bytes));
    ASSERT_TRUE(decoded.ok());
    EXPECT_TRUE(decoded.value().is<EncodableBytes>());
    // The debug text of bytes gives their number and not their content, which keeps a failure
    // message short when the value is a whole picture.
    EXPECT_EQ(toDebugString(decoded.value()), "<2 bytes>");
}

TEST(CodecTest, envelopesRoundTrip)
{
    const MethodCall call{"copyObject", EncodableMap{{"id", "dev"}, {"objectId", "o7"}}};
    const auto decodedCall = StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
    ASSERT_TRUE(decodedCall.ok());
    EXPECT_EQ(decodedCall.value().method, "copyObject");
    EXPECT_EQ(decodedCall.value().arguments, call.arguments);

    const auto success = StandardMethodCodec::decodeReply(StandardMethodCodec::encodeSuccessEnvelope(EncodableList{1, 2}));
    ASSERT_TRUE(success.ok());
    EXPECT_EQ(success.value().kind, ReplyEnvelope::Kind::Success);
    EXPECT_EQ(success.value().value, (EncodableValue(EncodableList{1, 2})));

    const auto error = StandardMethodCodec::decodeReply(
        StandardMethodCodec::encodeErrorEnvelope("wpd_error", "GetDevices failed", std::int64_t{-2147024891}));
    ASSERT_TRUE(error.ok());
    EXPECT_EQ(error.value().kind, ReplyEnvelope::Kind::Error);
    EXPECT_EQ(error.value().error.code, "wpd_error");
    EXPECT_EQ(error.value().error.message, "GetDevices failed");
    EXPECT_EQ(error.value().error.details, EncodableValue(std::int64_t{-2147024891}));

    // An absent message must come back as absent and not as an empty text.
    const auto noMessage = StandardMethodCodec::decodeReply(StandardMethodCodec::encodeErrorEnvelope("x", std::nullopt, {}));
    ASSERT_TRUE(noMessage.ok());
    EXPECT_FALSE(noMessage.value().error.message.has_value());

    // The not-implemented answer is the empty reply. It decodes successfully to a kind of its own,
    // so a caller can tell it from broken bytes.
    const auto empty = StandardMethodCodec::decodeReply(StandardMethodCodec::encodeNotImplemented());
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value().kind, ReplyEnvelope::Kind::NotImplemented);
}

namespace {

struct MalformedCase {
    const char *name;
    ByteBuffer bytes;
};

// Builds lists of one item inside each other with a null in the innermost: a depth of 2 gives 12 1
// 12 1 0. The bytes are written by hand, so the depth is not bound by anything the encoder would
// accept.
ByteBuffer deeplyNested(int depth)
{
    ByteBuffer bytes;
    for (int i = 0; i < depth; ++i) {
        bytes.push_back(12); // list
        bytes.push_back(1);  // of one
    }
    bytes.push_back(0);
    return bytes;
}

class CodecMalformed : public ::testing::TestWithParam<MalformedCase>
{
};

} // namespace

TEST_P(CodecMalformed, failsWithAnErrorAndNoCrash)
{
    // Hostile bytes give an error value: no crash, no read past the end, no allocation from an unchecked length.
    const auto decoded = StandardMethodCodec::decodeValue(GetParam().bytes);
    EXPECT_FALSE(decoded.ok());
    // An empty error text would leave a caller with a failure and nothing to report.
    EXPECT_FALSE(decoded.error().empty());
}

// Each case breaks one rule. Sizes are little-endian: bytesLongerThanMessage announces 0x40000000
// bytes and brings two, and hugeListCount announces 2147483647 items and brings none, so a decoder
// that reserved memory from the count would be caught here. mapKeyNotString has a 32-bit 0 as its
// key, and trailingGarbage is a complete null with one byte left over.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CodecMalformed,
    ::testing::Values(MalformedCase{"empty", {}}, MalformedCase{"unknownType", {99}},
                      MalformedCase{"truncatedInt32", {3, 1, 2}}, MalformedCase{"truncatedInt64", {4, 1, 2, 3, 4, 5, 6, 7}},
                      MalformedCase{"truncatedDouble", {6, 0}}, MalformedCase{"stringLongerThanMessage", {7, 10, 'a', 'b'}},
                      MalformedCase{"bytesLongerThanMessage", {8, 255, 0, 0, 0, 0x40, 0xff, 0xd8}},
                      MalformedCase{"truncatedBytesSize", {8, 254, 1}},
                      MalformedCase{"hugeListCount", {12, 255, 0xff, 0xff, 0xff, 0x7f}},
                      MalformedCase{"hugeMapCount", {13, 255, 0xff, 0xff, 0xff, 0xff}},
                      MalformedCase{"truncatedSize16", {7, 254, 1}}, MalformedCase{"listMissingItems", {12, 3, 0, 0}},
                      MalformedCase{"mapKeyNotString", {13, 1, 3, 0, 0, 0, 0, 0}},
                      MalformedCase{"mapMissingValue", {13, 1, 7, 1, 'k'}},
                      MalformedCase{"tooDeep", deeplyNested(StandardMethodCodec::kMaxDepth + 2)},
                      MalformedCase{"trailingGarbage", {0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CodecTest, nestingAtTheLimitIsAccepted)
{
    // The other side of the tooDeep case: kMaxDepth lists around a null still decode, while two
    // more are refused.
    EXPECT_TRUE(StandardMethodCodec::decodeValue(deeplyNested(StandardMethodCodec::kMaxDepth)).ok());
}

TEST(CodecTest, malformedEnvelopesFail)
{
    // A method call needs a string name and exactly one argument value; a reply a known envelope byte.
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall({}).ok());
    // A 32-bit 0 stands where the name should be, followed by a valid null argument.
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall({3, 0, 0, 0, 0, 0}).ok());
    // The name "x" is complete, but no argument value follows. Even a call without arguments must
    // carry a null.
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall({7, 1, 'x'}).ok());
    // 0 starts a success reply and 1 an error reply; 2 is neither.
    EXPECT_FALSE(StandardMethodCodec::decodeReply({2, 0}).ok());
    // The success byte alone is not enough, as its value is missing.
    EXPECT_FALSE(StandardMethodCodec::decodeReply({0}).ok());
    // The error code is a 32-bit 0 and not a text; the two nulls after it would be a valid message
    // and details.
    EXPECT_FALSE(StandardMethodCodec::decodeReply({1, 3, 0, 0, 0, 0, 0, 0}).ok());
    // The code "c" is valid, but the message is the value true, where only a text or null may
    // stand. The details are missing as well.
    EXPECT_FALSE(StandardMethodCodec::decodeReply({1, 7, 1, 'c', 1, 0}).ok());
}
