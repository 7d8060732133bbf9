// What keeps Start off, all of it at once, each reason with its next step.
#include "app/views/start_reasons.h"

#include "tests/app/views/view_test_support.h"

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;

// Whole lists are compared, so an extra reason, a missing one, a different order or one changed
// character fails the case. With neither phone nor folder the expected list is the phone's step
// first, then the folder's.
TEST(StartReasonsTest, everyReasonIsSaidAtOnceInTheOrderToDealWithThemEachWithItsNextStep)
{
    const QString connect = u"Connect your iPhone or iPad with its cable, unlock it and tap Trust."_s;
    const QString choose = u"Choose a folder for your photos."_s;
    // This text ends in a full stop, so its advice follows after a space. The "Not enough space"
    // text further down has none, and there the expected reason gains the stop before the advice.
    const QString readOnly = u"The destination folder may not be written to."_s;
    const QString missingDrive = u"Backup folder: The drive for /media/anna/Backup is not connected."_s;
    // Facts a row does not name keep their defaults. The "no folder" row leaves out hasDestination
    // and still expects the folder reason, so that default has to stay false; the problem texts
    // likewise default to giving no reason.
    const struct {
        const char *what;
        StartFacts facts;
        QStringList reasons;
    } cases[] = {
        {"all is well", {.status = DeviceStatus::ready, .hasDestination = true}, {}},
        {"still searching says nothing of the phone", {.status = DeviceStatus::searching, .hasDestination = true}, {}},
        {"no folder", {.status = DeviceStatus::ready}, {choose}},
        {"no phone", {.status = DeviceStatus::noDevice, .hasDestination = true}, {connect}},
        {"no phone and no folder", {.status = DeviceStatus::noDevice}, {connect, choose}},
        {"a locked phone", {.status = DeviceStatus::accessDenied, .hasDestination = true}, {u"Unlock your iPhone and tap Trust on it."_s}},
        {"a read-only destination and a backup on a missing drive",
         {.status = DeviceStatus::ready, .hasDestination = true, .destinationProblem = readOnly, .backupProblem = missingDrive},
         {readOnly + u" Choose a folder you may write to."_s,
          missingDrive + u" Connect the drive, or choose another backup folder."_s}},
        {"a full destination, its words without a full stop",
         {.status = DeviceStatus::ready, .hasDestination = true, .destinationProblem = u"Not enough space in /home/anna: 2 GB needed, 1 GB free"_s},
         {u"Not enough space in /home/anna: 2 GB needed, 1 GB free. Free some room there, choose fewer pictures, or choose another folder."_s}},
        {"words that say already what to do get nothing more",
         {.status = DeviceStatus::ready, .hasDestination = true,
          .destinationProblem = u"Another transfer is using this folder. Wait for it to finish or choose another folder."_s},
         {u"Another transfer is using this folder. Wait for it to finish or choose another folder."_s}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's label
    // tells which one failed.
    for (const auto &c : cases)
        EXPECT_EQ(startReasons(c.facts), c.reasons) << c.what;
}

} // namespace
} // namespace tarvane::app
