#include "app/services/path_join.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A run keeps one joined path for every file it placed (its log row, its picture), so each is made at its own
// length: room left over from growing it segment by segment would be paid a hundred thousand times.
TEST(JoinPathTest, joinsWithOneSeparatorAndTakesNoRoomBeyondItsLength)
{
    struct Case {
        const char *name;
        QString folder;
        QStringList segments;
        QString expected;
    };
    const Case cases[] = {
        {"dated folders", u"/media/photos"_s, {u"2024"_s, u"03"_s, u"IMG_0001.HEIC"_s}, u"/media/photos/2024/03/IMG_0001.HEIC"_s},
        {"the folder ends with a separator", u"/media/photos/"_s, {u"IMG_0001.HEIC"_s}, u"/media/photos/IMG_0001.HEIC"_s},
        {"the root", u"/"_s, {u"a"_s, u"b"_s}, u"/a/b"_s},
        {"no segments", u"/media/photos"_s, {}, u"/media/photos"_s},
        {"an empty segment keeps its separator", u"/media"_s, {u""_s}, u"/media/"_s},
        {"a segment after an empty one", u"/media"_s, {u""_s, u"b"_s}, u"/media/b"_s},
        {"a segment ending with a separator", u"/media"_s, {u"a/"_s, u"b"_s}, u"/media/a/b"_s},
    };
    for (const Case &c : cases) {
        const QString joined = tarvane::app::joinPath(c.folder, c.segments);
        EXPECT_EQ(joined, c.expected) << c.name;
        if (!c.segments.isEmpty()) {
            EXPECT_EQ(joined.capacity(), joined.size()) << c.name;
        }
    }
    const QString single = tarvane::app::joinPath(u"/media/photos"_s, u"IMG_0001.HEIC"_s);
    EXPECT_EQ(single, u"/media/photos/IMG_0001.HEIC"_s);
    EXPECT_EQ(single.capacity(), single.size());
}

} // namespace
