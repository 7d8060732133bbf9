// A copy whose bytes are not of the kind its name says is not the original the phone listed.
#include "app/services/content_kind.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tarvane::app::ContentKind;

namespace {

// Builds the 24-byte head of an ISO media file: a 4-byte size, "ftyp", the brand and 12 more
// bytes. The brand must be four characters, because the size field says 0x18, which is 4 + 4 + 4 +
// 12.
QByteArray ftyp(const char *brand)
{
    // The explicit lengths are needed because a plain C string would end at the first zero byte.
    return QByteArray("\0\0\0\x18", 4) + "ftyp" + brand + QByteArray("\0\0\0\0mif1heic", 12);
}

TEST(ContentKindTest, bytesOfAnotherKindThanTheNameSaysAreFound)
{
    // The literal is split before "Exif" because a hex escape takes in every hex digit that
    // follows, and E is one.
    const QByteArray jpeg("\xFF\xD8\xFF\xE1\0\x18" "Exif\0\0MM\0*", 16);
    const QByteArray png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    // Films of this layout have no ftyp box; they open with an empty 8-byte "wide" atom and then
    // "mdat".
    const QByteArray oldMovie = QByteArray("\0\0\0\x08", 4) + "wide" + QByteArray("\0\0\0\x10", 4) + "mdat";
    struct Case {
        const char *what;
        QString name;
        QByteArray head;
        std::optional<ContentKind> mismatch;
    };
    // The expected value is the kind found in the bytes, not the one the name promises. No value
    // means either that the two agree or that nothing can be said: the head is too short or
    // unknown, or the name's extension is not judged.
    const Case cases[] = {
        {"a HEIC", u"IMG_0001.HEIC"_s, ftyp("heic"), std::nullopt},
        {"another HEIF brand", u"IMG_0001.heic"_s, ftyp("mif1"), std::nullopt},
        {"a HEIF sequence", u"IMG_0001.HEIF"_s, ftyp("hevc"), std::nullopt},
        {"JPEG bytes under a HEIC name", u"IMG_0001.HEIC"_s, jpeg, ContentKind::jpeg},
        {"HEIF bytes under a JPG name", u"IMG_0002.JPG"_s, ftyp("heic"), ContentKind::heif},
        {"a JPEG", u"IMG_0002.jpeg"_s, jpeg, std::nullopt},
        {"a PNG", u"IMG_0003.PNG"_s, png, std::nullopt},
        {"JPEG bytes under a PNG name", u"IMG_0003.PNG"_s, jpeg, ContentKind::jpeg},
        {"a film", u"IMG_0004.MOV"_s, ftyp("qt  "), std::nullopt},
        {"an MP4", u"IMG_0005.MP4"_s, ftyp("isom"), std::nullopt},
        {"an old QuickTime film", u"IMG_0006.MOV"_s, oldMovie, std::nullopt},
        {"a HEIC under a film's name", u"IMG_0004.MOV"_s, ftyp("heic"), ContentKind::heif},
        {"cut short", u"IMG_0001.HEIC"_s, QByteArray("\0\0\0\x18" "ft", 6), std::nullopt},
        {"empty", u"IMG_0001.HEIC"_s, QByteArray(), std::nullopt},
        {"unknown bytes", u"IMG_0001.JPG"_s, QByteArray("just some text here"), std::nullopt},
        {"an edit file is not judged", u"IMG_0001.AAE"_s, jpeg, std::nullopt},
        {"no extension", u"README"_s, jpeg, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tarvane::app::mismatchedContent(c.name, c.head), c.mismatch) << c.what;
    EXPECT_EQ(tarvane::app::contentKindName(ContentKind::jpeg), u"JPEG"_s);
}

} // namespace
