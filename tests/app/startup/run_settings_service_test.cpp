#include "app/run_settings_service.h"
#include "support/async_test.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;
using tarvane::test::await;

TEST(RunSettingsServiceTest, theRunsValuesAreInForceButTheStoreKeepsTheUsersOwn)
{
    QTemporaryDir temp;
    const QString store = temp.filePath(u"settings.ini"_s);
    const SettingsService plain(store);
    const AppSettings users({.destination = u"/home/anna/Pictures"_s, .layout = FolderLayout::yearMonth, .convertHeicToJpg = false, .copyOnly = true});
    await(plain.save(users));

    const RunSettingsService run(parseCommandLine({"--destination", "/mnt/backup", "--move", "--layout", "flat"}), store);
    const AppSettings inForce = await(run.load());
    EXPECT_EQ(inForce, AppSettings({.destination = u"/mnt/backup"_s, .layout = FolderLayout::flat, .convertHeicToJpg = false, .copyOnly = false}));

    // A change made in the window during this run is stored; the run's own values are not.
    await(run.save(inForce.copyWith({.convertHeicToJpg = true})));
    EXPECT_EQ(await(plain.load()), users.copyWith({.convertHeicToJpg = true}));

    // Choosing another folder in the window is the user's choice, and is stored.
    await(run.save(inForce.copyWith({.destination = u"/home/anna/Phone"_s})));
    EXPECT_EQ(await(plain.load()).destination(), u"/home/anna/Phone"_s);
}
