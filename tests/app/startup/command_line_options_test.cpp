#include "app/command_line_options.h"
#include "protocol/command_line_options.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;

namespace {

std::string describe(const CommandLineOptions &o)
{
    std::string text;
    text += "destination=" + (o.destination ? o.destination->toStdString() : "-");
    text += " layout=" + (o.layout ? o.layout->name().toStdString() : "-");
    text += " copyOnly=" + std::string(o.copyOnly ? (*o.copyOnly ? "true" : "false") : "-");
    text += o.convertHeic ? " convertHeic" : "";
    text += o.verifyAll ? " verifyAll" : "";
    text += o.backup ? " backup=" + o.backup->toStdString() : "";
    text += o.start ? " start" : "";
    text += o.exitWhenDone ? " exitWhenDone" : "";
    for (const auto &problem : o.problems)
        text += " | " + problem.toStdString();
    return text;
}

} // namespace

TEST(CommandLineOptionsTest, eachOptionIsReadAndEveryOtherArgumentIsReportedAndIgnored)
{
    const std::string cwd = QDir::currentPath().toStdString();
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "destination=- layout=- copyOnly=-"},
        {{"--destination", "/data/photos/", "--layout", "yearMonth", "--move", "--start", "--exit-when-done"},
         "destination=/data/photos layout=yearMonth copyOnly=false start exitWhenDone"},
        {{"--destination=/a/../b", "--layout=day", "--copy-only"}, "destination=/b layout=day copyOnly=true"},
        {{"--convert-heic"}, "destination=- layout=- copyOnly=- convertHeic"},
        {{"--convert-heic=no"}, "destination=- layout=- copyOnly=- | unknown option --convert-heic=no; ignored"},
        {{"--verify-all", "--copy-only"}, "destination=- layout=- copyOnly=true verifyAll"},
        // A relative folder is taken from the working folder, so the destination is always absolute.
        {{"--destination", "out"}, "destination=" + cwd + "/out layout=- copyOnly=-"},
        // The last of --move and --copy-only wins.
        {{"--copy-only", "--move"}, "destination=- layout=- copyOnly=false"},
        {{"--move", "--copy-only"}, "destination=- layout=- copyOnly=true"},
        // Layout names are the stored names, exactly.
        {{"--layout", "Year"}, "destination=- layout=- copyOnly=- | --layout needs one of year, yearMonth, day, flat (got \"Year\"); ignored"},
        {{"--layout"}, "destination=- layout=- copyOnly=- | --layout needs one of year, yearMonth, day, flat (got nothing); ignored"},
        {{"--destination", ""}, "destination=- layout=- copyOnly=- | --destination needs a folder; ignored"},
        {{"--destination"}, "destination=- layout=- copyOnly=- | --destination needs a folder; ignored"},
        // The backup folder is a folder like the destination: absolute and clean.
        {{"--backup", "/media/anna/Backup/./photos/"}, "destination=- layout=- copyOnly=- backup=/media/anna/Backup/photos"},
        {{"--backup=backup", "--destination", "/data"}, "destination=/data layout=- copyOnly=- backup=" + cwd + "/backup"},
        {{"--backup"}, "destination=- layout=- copyOnly=- | --backup needs a folder; ignored"},
        {{"--backup="}, "destination=- layout=- copyOnly=- | --backup needs a folder; ignored"},
        {{"--verbose", "-x", "--start", "photos"},
         "destination=- layout=- copyOnly=- start | unknown option --verbose; ignored | unknown option -x; ignored | unexpected argument photos; ignored"},
        // A switch given a value is not that switch.
        {{"--move=yes"}, "destination=- layout=- copyOnly=- | unknown option --move=yes; ignored"},
        // The value after --destination is a folder even when it looks like an option.
        {{"--destination", "--start"}, "destination=" + cwd + "/--start layout=- copyOnly=-"},
    };
    for (const auto &c : cases) {
        std::string joined;
        for (const auto &a : c.arguments)
            joined += "[" + a + "]";
        EXPECT_EQ(describe(parseCommandLine(c.arguments)), c.expected) << joined;
    }
}

TEST(CommandLineOptionsTest, valuesOfThisRunAreLaidOverTheStoredSettingsButNeverStored)
{
    const AppSettings stored({.destination = u"/stored"_s, .layout = FolderLayout::year, .convertHeicToJpg = true, .copyOnly = true});
    const auto options = parseCommandLine({"--destination", "/run", "--layout", "flat", "--move"});

    const AppSettings inForce = options.applyTo(stored);
    EXPECT_EQ(inForce, AppSettings({.destination = u"/run"_s, .layout = FolderLayout::flat, .convertHeicToJpg = true, .copyOnly = false}));

    // The user changes only the HEIC switch: the run's values stay out of the store.
    const AppSettings changed = inForce.copyWith({.convertHeicToJpg = false});
    EXPECT_EQ(options.toStore(changed, stored),
              AppSettings({.destination = u"/stored"_s, .layout = FolderLayout::year, .convertHeicToJpg = false, .copyOnly = true}));

    // The user picks another layout in the window: that choice is the user's, and is stored.
    const AppSettings picked = inForce.copyWith({.layout = FolderLayout::day});
    EXPECT_EQ(options.toStore(picked, stored).layout(), FolderLayout::day);

    // Nothing was given on the command line: everything is stored as wanted, and an absent destination stays absent.
    const AppSettings none({.destination = std::nullopt, .layout = FolderLayout::year, .convertHeicToJpg = false, .copyOnly = true});
    EXPECT_EQ(parseCommandLine({}).toStore(picked, none), picked);
    EXPECT_EQ(parseCommandLine({"--destination", "/run"}).toStore(parseCommandLine({"--destination", "/run"}).applyTo(none), none), none);

    // --convert-heic turns conversion on for this run; the stored choice stays off.
    const auto convert = parseCommandLine({"--convert-heic"});
    EXPECT_TRUE(convert.applyTo(none).convertHeicToJpg());
    EXPECT_EQ(convert.toStore(convert.applyTo(none), none), none);

    // So does --verify-all with the quick check.
    const auto verify = parseCommandLine({"--verify-all"});
    EXPECT_TRUE(verify.applyTo(none).verifyAll());
    EXPECT_EQ(verify.toStore(verify.applyTo(none), none), none);

    // --backup copies to a second folder in this run; a stored one stays as stored, and so does none.
    const auto backup = parseCommandLine({"--backup", "/media/anna/Backup"});
    EXPECT_EQ(backup.applyTo(none).backup(), u"/media/anna/Backup"_s);
    EXPECT_EQ(backup.toStore(backup.applyTo(none), none), none);
    const AppSettings storedBackup = none.copyWith({.backup = u"/mnt/old"_s});
    EXPECT_EQ(backup.toStore(backup.applyTo(storedBackup), storedBackup), storedBackup);
    // Turned off in the window, it is off in the store too.
    EXPECT_EQ(backup.toStore(backup.applyTo(storedBackup).copyWith({.backup = QString()}), storedBackup).backup(), std::nullopt);
}

TEST(CommandLineOptionsTest, everyOptionOfTheProgramsTableIsUnderstood)
{
    // The program turns away every option its table lacks; each one it lets through must mean something here.
    using namespace tarvane::protocol;
    for (const auto &option : kCommandLineOptions) {
        if (option.name == kHelpOption || option.name == kVersionOption)
            continue;  // answered by the program itself
        std::vector<std::string> arguments{std::string(option.name)};
        if (!option.value.empty())
            arguments.emplace_back(option.value.substr(0, option.value.find('|')));  // "DIR", "year"
        const CommandLineOptions parsed = parseCommandLine(arguments);
        EXPECT_TRUE(parsed.problems.isEmpty()) << option.name << ": " << parsed.problems.join(u"; "_s).toStdString();
    }
}
