/*
 * Checks how settings survive a trip through an INI file, and what loading and saving do when the
 * file is missing, odd or blocked. Tests write through the service, then read back through a
 * service on the same path or through a plain QSettings, which shows the stored text itself. Some
 * go the other way, planting raw values with QSettings before the service loads them. The last two
 * put a folder or a plain file in the store's way and expect SettingsStoreError.
 */
#include "app/services/settings_service.h"
#include "support/async_test.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;
using tarvane::test::await;

namespace {

// Every test keeps its settings in its own temporary folder, never in the user's store.
class SettingsServiceTest : public ::testing::Test
{
protected:
    // Members are initialised in the order declared, so the folder must come before the path built
    // from it, and the path before the service that takes it.
    QTemporaryDir folder;
    QString path = folder.filePath(u"settings.ini"_s);
    SettingsService service{path};
};

} // namespace

TEST_F(SettingsServiceTest, firstRunGivesTheDefaults)
{
    EXPECT_EQ(await(service.load()), AppSettings());
    EXPECT_FALSE(QFile::exists(path)) << "loading writes nothing";
}

TEST_F(SettingsServiceTest, savedSettingsLoadAgainWithTheirStoredTypes)
{
    // copyOnly is set to false because a fresh AppSettings has it true; a value equal to the
    // default would also pass if it were never stored.
    const AppSettings settings = AppSettings().copyWith(
        {.destination = u"/home/anna/Pictures/iPhone"_s, .layout = FolderLayout::yearMonth, .convertHeicToJpg = true, .copyOnly = false,
         .verifyAll = true, .backup = u"/media/anna/Backup"_s});
    await(service.save(settings));
    // A second service on the same path has to get the values from the store, not from anything
    // the first one holds.
    EXPECT_EQ(await(SettingsService(path).load()), settings);

    QSettings raw(path, QSettings::IniFormat);
    EXPECT_EQ(raw.value(u"destination"_s).toString(), u"/home/anna/Pictures/iPhone"_s);
    EXPECT_EQ(raw.value(u"folderLayout"_s).toString(), u"yearMonth"_s);
    EXPECT_EQ(raw.value(u"convertHeicToJpg"_s).toString(), u"true"_s);
    EXPECT_EQ(raw.value(u"copyOnly"_s).toString(), u"false"_s);
    EXPECT_EQ(raw.value(u"verifyAll"_s).toString(), u"true"_s);
    EXPECT_EQ(raw.value(u"backup"_s).toString(), u"/media/anna/Backup"_s);
}

TEST_F(SettingsServiceTest, aBackupFolderTurnedOffStaysOffAndAnEmptyStoredOneIsOff)
{
    const AppSettings on = AppSettings().copyWith({.destination = u"/home/anna/Pictures"_s, .backup = u"/media/anna/Backup"_s});
    await(service.save(on));
    ASSERT_TRUE(await(SettingsService(path).load()).hasBackup());

    // An empty string given here turns the backup off, while a field left out, like the
    // destination, keeps its value.
    await(service.save(on.copyWith({.backup = QString()})));
    const AppSettings off = await(SettingsService(path).load());
    EXPECT_FALSE(off.backup().has_value());
    EXPECT_EQ(off.destination(), u"/home/anna/Pictures"_s);
    // A missing key also reads as an empty string, so this holds whether the key is stored empty
    // or removed.
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(u"backup"_s).toString(), QString());
}

TEST_F(SettingsServiceTest, unknownOrWrongCaseLayoutLoadsAsYear)
{
    for (const QString &name : {u"Year"_s, u"month"_s, u"FLAT"_s, u""_s}) {
        {
            // The inner block matters: QSettings writes pending changes when destroyed, so the
            // value is in the file before the service loads it.
            QSettings raw(path, QSettings::IniFormat);
            raw.setValue(u"folderLayout"_s, name);
        }
        EXPECT_EQ(await(service.load()).layout(), FolderLayout::year) << name.toStdString();
    }
}

TEST_F(SettingsServiceTest, savingWithoutDestinationLeavesTheStoredOneUntouched)
{
    {
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue(u"destination"_s, u"/mnt/photos"_s);
    }
    // These settings carry no destination, so the save must pass over that key while still storing
    // the layout.
    await(service.save(AppSettings().copyWith({.layout = FolderLayout::flat})));
    const AppSettings loaded = await(service.load());
    EXPECT_EQ(loaded.destination(), u"/mnt/photos"_s);
    EXPECT_EQ(loaded.layout(), FolderLayout::flat);
    EXPECT_TRUE(loaded.copyOnly());
}

TEST_F(SettingsServiceTest, aStoreThatCannotBeWrittenFailsTheSave)
{
    // A folder where the store's file should be: nothing can be written there.
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"blocked.ini"_s));
    const SettingsService blocked(folder.filePath(u"blocked.ini"_s));
    EXPECT_THROW(await(blocked.save(AppSettings())), SettingsStoreError);
}

// What a store that cannot be used says, before anything is written: its file's path and why, in words a user can
// act on. As root a file's permissions stop nothing, so the stores here are blocked by what is in their way.
TEST_F(SettingsServiceTest, aStoreInTheWayIsNamedWithWhyItCannotBeReadOrSaved)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"folder.ini"_s));
    const QString folderStore = folder.filePath(u"folder.ini"_s);
    QFile plainFile(folder.filePath(u"a file"_s));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    // The parent here is a plain file, so no folder can be made under it, even as root.
    const QString underFile = folder.filePath(u"a file/Tarvane/Tarvane.conf"_s);
    struct Case {
        QString store;
        std::optional<QString> readProblem;  // load() throws with it
        std::optional<QString> writeProblem; // whyNotWritable()
    };
    // Loading and saving are judged apart: the store under a plain file loads as defaults because
    // nothing is there to read, yet refuses a save. Missing parent folders, as in "not yet/made",
    // are no problem for either.
    const Case cases[] = {
        {path, std::nullopt, std::nullopt},
        {folder.filePath(u"not yet/made/settings.ini"_s), std::nullopt, std::nullopt},
        {folderStore, u"Could not read the settings in %1: it is a folder, not a file"_s.arg(folderStore),
         u"The settings in %1 cannot be saved: it is a folder, not a file"_s.arg(folderStore)},
        {underFile, std::nullopt, u"The settings in %1 cannot be saved: %2 cannot be written"_s.arg(underFile, plainFile.fileName())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.store.toStdString());
        const SettingsService store(c.store);
        std::optional<QString> readProblem;
        try {
            EXPECT_EQ(await(store.load()), AppSettings());
        } catch (const SettingsStoreError &failure) {
            readProblem = QString::fromUtf8(failure.what());
        }
        EXPECT_EQ(readProblem, c.readProblem);
        // Asked before the save below, while the missing folders of the second case are still
        // unmade.
        EXPECT_EQ(store.whyNotWritable(), c.writeProblem);
        // A store said to be writable takes a save; one said not to be refuses it.
        if (c.writeProblem)
            EXPECT_THROW(await(store.save(AppSettings())), SettingsStoreError);
        else
            EXPECT_NO_THROW(await(store.save(AppSettings())));
    }
}
