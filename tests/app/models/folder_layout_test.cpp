/*
 * Checks how a folder layout turns a date into folder names below the destination, and how the
 * settings hold that layout. A layout is read from its stored name, with year as the fallback, and
 * yields zero, one or two path segments for a date. AppSettings starts with the same year layout
 * and changes only through copies, where a field left out keeps its value. The stored names are
 * matched exactly, so renaming one would send settings saved earlier back to year.
 */
#include "app/models/app_settings.h"
#include "app/models/folder_layout.h"

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;

// The segments are nested folders: yearMonth gives two, "2025" and then "01", while day gives the
// single folder "2025-01-05". Flat gives none, so files go straight into the destination. The zero
// padding keeps folders in date order when sorted by name.
TEST(FolderLayoutTest, segmentsPadMonthAndDayToTwoDigits)
{
    struct Case {
        FolderLayout layout;
        QDate date;
        QStringList expected;
    };
    const Case cases[] = {
        {FolderLayout::year, QDate(2025, 1, 5), {u"2025"_s}},
        {FolderLayout::yearMonth, QDate(2025, 1, 5), {u"2025"_s, u"01"_s}},
        {FolderLayout::day, QDate(2025, 1, 5), {u"2025-01-05"_s}},
        {FolderLayout::flat, QDate(2025, 1, 5), {}},
        {FolderLayout::day, QDate(2023, 12, 31), {u"2023-12-31"_s}},
        {FolderLayout::yearMonth, QDate(2024, 3, 7), {u"2024"_s, u"03"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.layout.folderSegmentsFor(c.date), c.expected) << c.layout << " " << c.date.toString().toStdString();
}

TEST(FolderLayoutTest, storedNamesMatchExactlyElseYear)
{
    struct Case {
        std::optional<QString> stored;
        FolderLayout expected;
    };
    const Case cases[] = {
        {u"year"_s, FolderLayout::year},     {u"yearMonth"_s, FolderLayout::yearMonth},
        {u"day"_s, FolderLayout::day},       {u"flat"_s, FolderLayout::flat},
        {u"Year"_s, FolderLayout::year},     {u"FLAT"_s, FolderLayout::year},
        {u"month"_s, FolderLayout::year},    {u""_s, FolderLayout::year},
        {std::nullopt, FolderLayout::year},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FolderLayout::fromStoredName(c.stored), c.expected) << c.stored.value_or(u"<none>"_s).toStdString();
}

TEST(FolderLayoutTest, labelsAndTextFormInListOrder)
{
    QStringList labels;
    // The order of values() is checked through the labels, so reordering the layouts fails here.
    // The text form uses the stored name, not the label.
    for (const auto value : FolderLayout::values())
        labels << FolderLayout(value).label();
    EXPECT_EQ(labels, QStringList({u"Year"_s, u"Year/Month"_s, u"Day"_s, u"Flat"_s}));
    EXPECT_EQ(FolderLayout(FolderLayout::yearMonth).toString(), u"FolderLayout.yearMonth"_s);
}

TEST(AppSettingsTest, copyWithReplacesGivenFieldsAndNeverClearsTheDestination)
{
    const AppSettings defaults;
    EXPECT_EQ(defaults.destination(), std::nullopt);
    EXPECT_EQ(defaults.layout(), FolderLayout::year);
    EXPECT_FALSE(defaults.convertHeicToJpg());
    EXPECT_TRUE(defaults.copyOnly());
    EXPECT_FALSE(defaults.hasDestination());

    // Only the two given fields change; copyOnly keeps its default of true.
    const AppSettings chosen = defaults.copyWith({.destination = u"/photos"_s, .layout = FolderLayout::day});
    EXPECT_EQ(chosen.destination(), u"/photos"_s);
    EXPECT_EQ(chosen.layout(), FolderLayout::day);
    EXPECT_TRUE(chosen.copyOnly());
    // An explicit nullopt means the same as leaving the field out: keep what is there. Clearing
    // the destination therefore takes an empty text, as the last check shows.
    EXPECT_EQ(chosen.copyWith({.destination = std::nullopt}), chosen);
    EXPECT_EQ(chosen.copyWith({}), chosen);
    EXPECT_FALSE(chosen.copyWith({.destination = u""_s}).hasDestination()) << "the empty text counts as no destination";
}
