#include "app/services/heic_decoder.h"
#include "app/services/heif_canvas_size.h"

#include "tools/sample_device/sample_heic.h"
#include "tools/sample_device/sample_images.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using tarvane::app::ConversionError;
using tarvane::app::decodeHeic;
using tarvane::app::derivedCanvasSize;

namespace {

QByteArray encode(QSize size)
{
    return tarvane::sample::encodeHeic({.pixels = tarvane::sample::drawPhoto(5, u"Ridge"_s, 20000).scaled(size)});
}

// The picture with the size its first 'ispe' box states replaced: the box type, its version and flags, then
// the width and height in 32 bits each.
QByteArray withStatedSize(QByteArray heic, quint32 width, quint32 height)
{
    const qsizetype at = heic.indexOf("ispe");
    EXPECT_GE(at, 0) << "no stated size";
    if (at >= 0) {
        qToBigEndian(width, heic.data() + at + 8);
        qToBigEndian(height, heic.data() + at + 12);
    }
    return heic;
}

// The tiled picture with the canvas its grid declares replaced, the stated size left as it was: the grid's
// data is version 0, flags 0, one row and one column (stored less one), then the width and height in 16 bits.
QByteArray withGridCanvas(QByteArray heic, QSize current, quint16 width, quint16 height)
{
    QByteArray grid(8, '\0');
    qToBigEndian(quint16(current.width()), grid.data() + 4);
    qToBigEndian(quint16(current.height()), grid.data() + 6);
    EXPECT_EQ(heic.count(grid), 1) << "the grid's data is not where it is looked for";
    const qsizetype at = heic.indexOf(grid);
    if (at >= 0) {
        qToBigEndian(width, heic.data() + at + 4);
        qToBigEndian(height, heic.data() + at + 6);
    }
    return heic;
}

std::string refusalOf(const QByteArray &heic)
{
    try {
        const auto photo = decodeHeic(heic);
        return "decoded " + std::to_string(photo.width) + " x " + std::to_string(photo.height);
    } catch (const ConversionError &error) {
        return error.what();
    }
}

// A file of a few hundred bytes may claim a picture of gigabytes; whatever it claims beyond 200 megapixels is
// refused before decoding, which would allocate the whole canvas (2.3 GB for the grid below) first.
TEST(HeicDecoderTest, aPictureClaimingMoreThan200MegapixelsIsRefusedBeforeDecoding)
{
    const QSize tiled(483, 357); // libheif stores this size as a grid of tiles
    const QByteArray plain = encode({480, 360});
    const QByteArray grid = encode(tiled);
    ASSERT_EQ(refusalOf(plain), "decoded 480 x 360");
    ASSERT_EQ(refusalOf(grid), "decoded 483 x 357");

    struct Case {
        const char *name;
        QByteArray heic;
        std::string refusal;
    };
    const Case cases[] = {
        {"stated size", withStatedSize(plain, 20000, 15000), "the picture is too large to convert (20000 \u00d7 15000 pixels)"},
        {"grid canvas beyond a small stated size", withGridCanvas(grid, tiled, 20000, 20000),
         "the picture is too large to convert (20000 \u00d7 20000 pixels)"},
        // Under 200 megapixels, but one side beyond the limit libheif is given.
        {"one side too long", withStatedSize(plain, 31000, 1000),
         "the picture is too large to convert: Memory allocation error: Security limit exceeded: Image size 31000x1000 "
         "exceeds the maximum image size 30000x30000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(refusalOf(c.heic), c.refusal) << c.name;
}

// The canvas is read from the boxes of a file no decoder has checked yet: every cut of it reads nothing past
// its end (run under AddressSanitizer by scripts/test --sanitize), and only the whole file gives the canvas.
TEST(HeicDecoderTest, theGridCanvasIsReadFromTheBoxesAndACutFileGivesNone)
{
    const QByteArray grid = encode({483, 357});
    const auto canvas = derivedCanvasSize(grid);
    ASSERT_TRUE(canvas.has_value());
    EXPECT_EQ(canvas->width, 483);
    EXPECT_EQ(canvas->height, 357);
    EXPECT_FALSE(derivedCanvasSize(encode({480, 360})).has_value()) << "a picture coded whole has no canvas";

    qsizetype readFromCut = 0;
    for (qsizetype length = 0; length < grid.size(); ++length) {
        // A copy of its own, so that a read past the cut is a read past the allocation.
        const QByteArray cut(grid.constData(), length);
        if (derivedCanvasSize(cut))
            ++readFromCut;
    }
    // The canvas comes from the meta box, which a cut leaves short; a cut inside the media data after it
    // leaves the meta box whole.
    const qsizetype afterMeta = grid.indexOf("mdat") - 4;
    EXPECT_EQ(readFromCut, grid.size() - afterMeta);
}

} // namespace
