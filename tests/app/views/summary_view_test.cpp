// The summary screen after real runs against the scripted phone, and the way back home.
#include "app/views/elements/counter_row.h"
#include "app/views/elements/log_list_card.h"
#include "app/views/elements/section_card.h"
#include "app/views/home_view.h"
#include "app/views/main_view.h"
#include "app/views/summary_view.h"
#include "protocol/bridge_protocol.h"
#include "tests/app/views/view_test_support.h"

#include <QAction>
#include <QBrush>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QUrl>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::FakeWpdHost;
using test::PhoneFile;

// Takes the addresses QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class SummaryViewTest : public ::testing::Test
{
protected:
    SummaryView &view() const { return *main.summaryView(); }

    test::ViewRig rig;
    MainView main{*rig.controller};
};

TEST_F(SummaryViewTest, headingIconMessageAndLogLineFollowHowTheTransferEnded)
{
    const struct {
        const char *what;
        std::vector<PhoneFile> files;
        bool cancelAtFirstEntry;
        bool listingFails;
        bool folderUnreadable;
        QString heading;
        Glyph glyph;
        std::optional<QString> message;
        bool logLine;
    } cases[] = {
        {"done", {{"IMG_0001.JPG", "abcd"}}, false, false, false, u"Transfer complete"_s, Glyph::taskAlt, {}, true},
        {"cancelled", {{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}}, true, false, false, u"Transfer cancelled"_s,
         Glyph::infoOutline, {}, true},
        {"unplugged", {{"IMG_0001.JPG", "abcd", {.disconnectDuringCopy = true}}}, false, false, false,
         u"Device disconnected"_s, Glyph::infoOutline,
         u"The device was disconnected. Reconnect it and start again; finished files are skipped."_s, true},
        {"listing failed", {{"IMG_0001.JPG", "abcd"}}, false, true, false, u"Transfer stopped"_s, Glyph::infoOutline,
         u"Could not list the device files: Device gone"_s, false},
        {"part of the phone unreadable", {{"IMG_0001.JPG", "abcd"}}, false, false, true, u"Transfer complete"_s, Glyph::taskAlt,
         u"2 items on the device could not be read and were not transferred."_s, true},
    };
    for (const auto &c : cases) {
        test::ViewRig fresh;
        MainView shell(*fresh.controller);
        fresh.servePhone(c.files);
        fresh.searchWithDestination();
        if (c.listingFails)
            fresh.host.answer(protocol::method::kEnumerateMedia, FakeWpdHost::Answer::error("io", "Device gone"));
        if (c.folderUnreadable) {
            const protocol::WpdMediaListing listing{.items = {{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "/DCIM/100APPLE", .size = 4}},
                                                    .unreadable = 2, .unreadablePaths = {"/Internal Storage/DCIM/101APPLE"}};
            fresh.host.answer(protocol::method::kEnumerateMedia, FakeWpdHost::Answer::with(protocol::mediaListingMap(listing)));
        }
        if (c.cancelAtFirstEntry) {
            fresh.onceWhen([](const TransferController &controller) { return !controller.state().log().empty(); },
                           [&] { fresh.controller->cancel(); });
        }
        await(fresh.controller->startTransfer());

        SummaryView &summary = *shell.summaryView();
        ASSERT_EQ(shell.currentWidget(), &summary) << c.what;
        EXPECT_EQ(summary.title(), c.heading) << c.what;
        EXPECT_EQ(summary.card()->title(), c.heading) << c.what;
        EXPECT_EQ(summary.card()->glyph(), c.glyph) << c.what;
        EXPECT_EQ(!summary.messageLine()->isHidden(), c.message.has_value()) << c.what;
        if (c.message) {
            EXPECT_EQ(summary.messageLine()->text(), *c.message) << c.what;
        }
        EXPECT_EQ(!summary.logPathLine()->isHidden(), c.logLine) << c.what;
        const auto logPath = fresh.controller->state().logPath();
        EXPECT_EQ(summary.logPathLine()->text(), logPath ? u"Log: "_s + *logPath : QString()) << c.what;
    }
}

TEST_F(SummaryViewTest, originalsLineTellsWhatHappenedOnTheDevice)
{
    const struct {
        const char *what;
        bool copyOnly;
        std::optional<bool> canDelete;
        QString line;
        bool message;
        bool converting = false; // the phone sends JPEG bytes for its HEIC pictures
    } cases[] = {
        {"copy-only", true, true, u"Copy-only mode: all originals were kept on the device."_s, false},
        {"move", false, true, u"2 originals deleted from the device, 0 kept."_s, false},
        {"move on a phone that refuses", false, false, u"0 originals deleted from the device, 2 kept."_s, true},
        {"move from a phone that converts", false, true, u"1 originals deleted from the device, 1 kept."_s, false, true},
    };
    for (const auto &c : cases) {
        test::ViewRig fresh;
        MainView shell(*fresh.controller);
        if (c.converting)
            fresh.servePhone({{"IMG_0001.HEIC", "\xFF\xD8\xFF\xE0 a jpeg", {.canDelete = true}}, {"IMG_0002.JPG", "efgh", {.canDelete = true}}});
        else
            fresh.servePhone({{"IMG_0001.JPG", "abcd", {.canDelete = c.canDelete}}, {"IMG_0002.JPG", "efgh", {.canDelete = c.canDelete}}});
        fresh.searchWithDestination(c.copyOnly);
        await(fresh.controller->startTransfer());

        SummaryView &summary = *shell.summaryView();
        EXPECT_EQ(summary.title(), u"Transfer complete"_s) << c.what;
        EXPECT_EQ(summary.originalsLine()->text(), c.line) << c.what;
        EXPECT_EQ(summary.counterRow()->visibleLabels().size(), c.copyOnly ? 4 : 5) << c.what;
        EXPECT_EQ(!summary.messageLine()->isHidden(), c.message) << c.what;
        EXPECT_EQ(!summary.phoneConvertedLine()->isHidden(), c.converting) << c.what;
        if (c.converting) {
            EXPECT_EQ(summary.phoneConvertedLine()->text(),
                      u"Your iPhone converted photos while sending them. On the iPhone, set Settings > Photos > Transfer to Mac or "
                      u"PC to Keep Originals, then transfer again."_s);
        }
    }
}

TEST_F(SummaryViewTest, countsNameTheirUnitAndAStoppedRunSaysWhatIsStillOnTheDevice)
{
    const struct {
        const char *what;
        bool copyOnly;
        bool cancelAtFirstEntry;
        bool failSecond;
        QString files;
        QString originals;
        QString notTransferred; // empty: the line is hidden
    } cases[] = {
        {"all copied", true, false, false, u"Copied 4 of 4 files."_s,
         u"Copy-only mode: all originals were kept on the device."_s, {}},
        {"move cancelled after the first file", false, true, false, u"Copied 1 of 4 files."_s,
         u"1 originals deleted from the device, 0 kept."_s, u"3 files were not transferred and are still on the device."_s},
        {"one file failed", false, false, true, u"Copied 3 of 4 files."_s,
         u"3 originals deleted from the device, 0 kept."_s, u"1 file was not transferred and is still on the device."_s},
    };
    for (const auto &c : cases) {
        test::ViewRig fresh;
        MainView shell(*fresh.controller);
        std::vector<PhoneFile> files{{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}, {"IMG_0003.JPG", "ijkl"},
                                     {"IMG_0004.JPG", "mnop"}};
        if (c.failSecond)
            files[1].faults.copyError = "read error";
        fresh.servePhone(files);
        fresh.searchWithDestination(c.copyOnly);
        if (c.cancelAtFirstEntry) {
            fresh.onceWhen([](const TransferController &controller) { return !controller.state().log().empty(); },
                           [&] { fresh.controller->cancel(); });
        }
        await(fresh.controller->startTransfer());

        SummaryView &summary = *shell.summaryView();
        EXPECT_EQ(summary.filesLine()->text(), c.files) << c.what;
        EXPECT_EQ(summary.originalsLine()->text(), c.originals) << c.what;
        EXPECT_EQ(!summary.notTransferredLine()->isHidden(), !c.notTransferred.isEmpty()) << c.what;
        EXPECT_EQ(summary.notTransferredLine()->text(), c.notTransferred) << c.what;
        // What the line says is what the device holds.
        std::int64_t onDevice = 0;
        for (int i = 1; i <= 4; ++i)
            onDevice += fresh.host.hasObject("o" + std::to_string(i)) ? 1 : 0;
        if (!c.copyOnly) {
            EXPECT_EQ(onDevice, fresh.controller->state().filesNotTransferred()) << c.what;
        }
    }
}

TEST_F(SummaryViewTest, folderAndLogOpenInOneClickAndThePathCopiesFromItsMenu)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"file"_s, &catcher, "open");
    rig.servePhone({{"IMG_0001.JPG", "abcd", {.copyError = "read error"}}, {"IMG_0002.JPG", "efgh"}});
    rig.searchWithDestination();
    await(rig.controller->startTransfer());
    const QString logPath = rig.controller->state().logPath().value_or(QString());
    ASSERT_FALSE(logPath.isEmpty());

    view().openFolderButton()->click();
    view().openLogButton()->click();
    QDesktopServices::unsetUrlHandler(u"file"_s);
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(QDir(catcher.opened[0].toLocalFile()).canonicalPath(), QDir(rig.destination()).canonicalPath());
    EXPECT_EQ(catcher.opened[1].toLocalFile(), logPath);

    QMenu *menu = view().logPathMenu();
    menu->findChild<QAction *>(u"copyAction"_s)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), logPath);
    menu->findChild<QAction *>(u"selectAllAction"_s)->trigger();
    EXPECT_EQ(view().logPathLine()->selectedText(), u"Log: "_s + logPath);
    delete menu;

    // A line the list cuts off shows whole in its tooltip; a failed one is drawn in the error colour.
    const LogListModel &model = *view().logList()->model();
    const QModelIndex failed = model.index(0);
    EXPECT_EQ(model.data(failed, Qt::ToolTipRole), model.data(failed, Qt::DisplayRole));
    EXPECT_EQ(model.data(failed, Qt::ForegroundRole).value<QBrush>().color(), AppTheme::light().colors.error);
    EXPECT_FALSE(model.data(model.index(1), Qt::ForegroundRole).isValid());
}

TEST_F(SummaryViewTest, linesAreOldestFirstThePathIsSelectableAndDoneGoesHomeSearching)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}, {"IMG_0003.PNG", "ijkl"}});
    rig.searchWithDestination();
    await(rig.controller->startTransfer());

    const LogListModel &model = *view().logList()->model();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0)).toString(), u"copiedOnly: IMG_0001.JPG - kept on device (copy-only mode)"_s);
    EXPECT_EQ(model.data(model.index(2)).toString(), u"copiedOnly: IMG_0003.PNG - kept on device (copy-only mode)"_s);
    EXPECT_TRUE(view().logPathLine()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    const int searches = rig.host.callCount(protocol::method::kListDevices);
    ASSERT_TRUE(view().doneButton()->isEnabled());
    view().doneButton()->click();
    // The home screen is back at once, already searching: the old device data is gone before it is drawn.
    EXPECT_EQ(main.currentWidget(), main.homeView());
    EXPECT_EQ(main.homeView()->findChild<QLabel *>(u"deviceStatus"_s)->text(), u"Searching for iPhone/iPad..."_s);
    EXPECT_TRUE(main.homeView()->findChild<QLabel *>(u"mediaLine"_s)->isHidden());
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->deviceStatus() == DeviceStatus::ready; }));
    EXPECT_EQ(rig.host.callCount(protocol::method::kListDevices), searches + 1);
}

} // namespace
} // namespace tarvane::app

#include "summary_view_test.moc"
