#include "app/services/free_name.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString times(const QString &text, int count)
{
    return text.repeated(count);
}

TEST(FittedNameTest, aNameTooLongKeepsItsExtensionAndLosesTheEndOfItsBase)
{
    // The limit counts bytes of UTF-8 (255), and a name is cut between characters, never inside one.
    const QString e = u"\u00e9"_s;           // two bytes
    const QString smile = u"\U0001F600"_s;   // four bytes, two UTF-16 units
    struct Case {
        const char *name;
        QString fileName;
        QString expected;
    };
    // Over the limit, only the base shrinks: 252 letters and ".JPG" make 256 bytes, so one letter
    // goes.
    const Case cases[] = {
        {"fits exactly", times(u"a"_s, 251) + u".JPG"_s, times(u"a"_s, 251) + u".JPG"_s},
        {"one byte over", times(u"a"_s, 252) + u".JPG"_s, times(u"a"_s, 251) + u".JPG"_s},
        {"two-byte characters", times(e, 150) + u".HEIC"_s, times(e, 125) + u".HEIC"_s},
        {"a two-byte character is not split", u"a"_s + times(e, 130) + u".JPG"_s, u"a"_s + times(e, 125) + u".JPG"_s},
        {"a four-byte character is not split", u"a"_s + times(smile, 70) + u".MOV"_s, u"a"_s + times(smile, 62) + u".MOV"_s},
        {"no extension", times(u"a"_s, 300), times(u"a"_s, 255)},
        {"a leading dot is no extension", u"."_s + times(u"b"_s, 300), u"."_s + times(u"b"_s, 254)},
    };
    for (const Case &c : cases) {
        const QString fitted = tarvane::app::fittedName(c.fileName);
        EXPECT_EQ(fitted, c.expected) << c.name;
        // The bound is not an equality because whole characters may not fill it: the four-byte row
        // ends at 1 + 248 + 4 = 253 bytes.
        EXPECT_LE(fitted.toUtf8().size(), 255) << c.name;
    }
}

// The caller supplies the counter and nothing is looked up, so 3 gives "_3" directly. A folder
// part stays as it is, and the dot in "v1.2" is not taken for an extension.
TEST(FreeNameTest, aCandidateTooLongKeepsItsCounterAndExtension)
{
    const QString e = u"\u00e9"_s;
    EXPECT_EQ(tarvane::app::freeNameCandidate(times(u"a"_s, 251) + u".JPG"_s, 1), times(u"a"_s, 249) + u"_1.JPG"_s);
    EXPECT_EQ(tarvane::app::freeNameCandidate(times(e, 125) + u"a.JPG"_s, 1), times(e, 124) + u"_1.JPG"_s);
    EXPECT_EQ(tarvane::app::freeNameCandidate(times(u"b"_s, 251) + u".JPG"_s, 3), times(u"b"_s, 249) + u"_3.JPG"_s);
    EXPECT_EQ(tarvane::app::freeNameCandidate(u"v1.2/README"_s, 1), u"v1.2/README_1"_s);
}

// A rerun looks a phone's name up in the checksum lists, which name the free names files were placed under: each
// listed name is also known by the name its chain starts from, and no name of a chain is lost on the way back.
TEST(FreeNameTest, aFreeNameLeadsBackToTheNameItsChainStartsFrom)
{
    struct Case {
        const char *why;
        QString name;
        QString start;
    };
    const Case cases[] = {
        {"a free name", u"IMG_0001_1.HEIC"_s, u"IMG_0001.HEIC"_s},
        {"a counter of several digits", u"IMG_0001_12.HEIC"_s, u"IMG_0001.HEIC"_s},
        {"a counter is never written with a leading zero", u"IMG_0001.HEIC"_s, u"IMG_0001.HEIC"_s},
        {"no counter", u"holiday.jpg"_s, u"holiday.jpg"_s},
        {"no extension", u"README_3"_s, u"README"_s},
        {"only the last extension", u"archive.tar_1.gz"_s, u"archive.tar.gz"_s},
        {"a counter alone is a base, not a counter", u"_1.JPG"_s, u"_1.JPG"_s},
        {"digits without the underscore", u"IMG1.JPG"_s, u"IMG1.JPG"_s},
        {"a lone underscore", u"IMG_.JPG"_s, u"IMG_.JPG"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tarvane::app::chainStartName(c.name), c.start) << c.why;
    // Every free name of a chain leads to one of the names the chain's start is looked up under, a long name's too,
    // whose free names cut its base.
    const QString e = u"\u00e9"_s;
    for (const QString &name : {u"IMG_0001.HEIC"_s, u"IMG_0001_1.HEIC"_s, times(e, 150) + u".HEIC"_s, times(u"a"_s, 251) + u".JPG"_s}) {
        const QString placed = tarvane::app::fittedName(name);
        const QStringList starts = tarvane::app::chainStartsOf(placed);
        EXPECT_EQ(starts.front(), placed);
        for (const quint64 counter : {1ULL, 9ULL, 10ULL, 99ULL, 100ULL, 12345ULL}) {
            const QString freeName = tarvane::app::freeNameCandidate(placed, counter);
            EXPECT_TRUE(starts.contains(tarvane::app::chainStartName(freeName))) << freeName.toStdString();
        }
    }
}

// A device name can never choose another folder, and on a drive that refuses some characters the name it gets says
// so in its row (the caller compares it with the device name).
TEST(PlacedFileNameTest, keepsOneNameTheFileSystemTakes)
{
    struct Case {
        QString deviceName;
        std::optional<QString> plain;
        std::optional<QString> restricted;
    };
    const Case cases[] = {
        {u"IMG_0001.HEIC"_s, u"IMG_0001.HEIC"_s, u"IMG_0001.HEIC"_s},
        {u"..\\..\\x.jpg"_s, u"x.jpg"_s, u"x.jpg"_s},
        {u"C:\\x.jpg"_s, u"x.jpg"_s, u"x.jpg"_s},
        {u"a/b/../c.jpg"_s, u"c.jpg"_s, u"c.jpg"_s},
        {u"a:b.jpg"_s, u"b.jpg"_s, u"b.jpg"_s},
        {u"why?*\"<>|.jpg"_s, u"why?*\"<>|.jpg"_s, u"why______.jpg"_s},
        {u"tab\tname.jpg"_s, u"tab\tname.jpg"_s, u"tab_name.jpg"_s},
        {u"trailing.jpg. "_s, u"trailing.jpg. "_s, u"trailing.jpg__"_s},
        {u"CON.JPG"_s, u"CON.JPG"_s, u"CON_.JPG"_s},
        {u"nul"_s, u"nul"_s, u"nul_"_s},
        {u"Com1.tar.gz"_s, u"Com1.tar.gz"_s, u"Com1_.tar.gz"_s},
        {u"LPT9 .png"_s, u"LPT9 .png"_s, u"LPT9_ .png"_s},
        {u"CONSOLE.JPG"_s, u"CONSOLE.JPG"_s, u"CONSOLE.JPG"_s},
        {u"IMG_CON.JPG"_s, u"IMG_CON.JPG"_s, u"IMG_CON.JPG"_s},
        {u"\u00e9t\u00e9 \U0001F600.HEIC"_s, u"\u00e9t\u00e9 \U0001F600.HEIC"_s, u"\u00e9t\u00e9 \U0001F600.HEIC"_s},
        {u""_s, std::nullopt, std::nullopt},
        {u".."_s, std::nullopt, std::nullopt},
        {u"folder/"_s, std::nullopt, std::nullopt},
        {u"a\u0000b.jpg"_s, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tarvane::app::placedFileName(c.deviceName, false, false), c.plain) << c.deviceName.toStdString();
        EXPECT_EQ(tarvane::app::placedFileName(c.deviceName, false, true), c.restricted) << c.deviceName.toStdString();
    }
    EXPECT_EQ(tarvane::app::placedFileName(times(u"a"_s, 300) + u".JPG"_s, false, false)->toUtf8().size(), 255);
}

// A name whose bytes were not all valid text arrives with those bytes escaped as "\xFF" and its own backslashes
// as "\x5C": each escaped byte is placed as "_", the backslashes it held still cut the name, and a valid name
// that only looks escaped is the text it is.
TEST(PlacedFileNameTest, escapedBytesBecomeUnderscoresAndEscapedBackslashesStillCut)
{
    const struct {
        QString shownName;
        bool escaped;
        std::optional<QString> placed;
    } cases[] = {
        {u"\\xFF\\xFE.JPG"_s, true, u"__.JPG"_s},
        {u"IMG_\\x80.HEIC"_s, true, u"IMG__.HEIC"_s},
        {u"a\\x5Cb\\x80.jpg"_s, true, u"b_.jpg"_s},
        {u"x:\\xC3.jpg"_s, true, u"_.jpg"_s},
        {u"\\uD800.png"_s, true, u"_.png"_s},
        {u"\\x5C\\x5C"_s, true, std::nullopt},
        // Typed on the phone, valid text: the backslash is a separator, as in any name.
        {u"a\\xFF.jpg"_s, false, u"xFF.jpg"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tarvane::app::placedFileName(c.shownName, c.escaped, false), c.placed) << c.shownName.toStdString();
}

} // namespace
