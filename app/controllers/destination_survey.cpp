#include "app/controllers/destination_survey.h"

#include "app/controllers/device_watch.h"
#include "app/services/mount_watch.h"
#include "app/services/pool_call.h"

#include "app/models/local_timestamp.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QThreadPool>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

QString backupProblemText(const QString &problem)
{
    return u"Backup folder: "_s + problem;
}

// What keeps the backup folder from taking a run, named as the backup's: the destination has problems of the same
// words. backupRefusal() names the backup folder itself.
DestinationCheck checkBackup(const std::optional<QString> &destination, const QString &backup, DriveCheck &drives)
{
    DestinationCheck check = checkDestination(backup, drives);
    if (std::optional<QString> refusal = destination ? backupRefusal(*destination, backup) : std::nullopt)
        check.problem = std::move(refusal);
    else if (check.problem)
        check.problem = backupProblemText(*check.problem);
    return check;
}

std::optional<std::int64_t> freeOf(const std::optional<DestinationCheck> &check)
{
    return check && check->space ? std::optional<std::int64_t>(check->space->bytesFree) : std::nullopt;
}

std::optional<QString> problemOf(const std::optional<DestinationCheck> &check)
{
    return check ? check->problem : std::nullopt;
}

// The backup folder's refusal for want of room, in its own words.
std::optional<QString> backupSpaceRefusal(const SpaceNeed &need, const DiskSpace &space, const QString &backup)
{
    const std::optional<QString> refusal = spaceRefusal(need, space, backup);
    return refusal ? std::optional(backupProblemText(*refusal)) : std::nullopt;
}

// Whether the choice takes a group.
NewFilesLook::Takes takesOf(const GroupChoice &choice)
{
    return [&choice](std::size_t unit) { return unit < choice.size() && choice.isChosen(unit); };
}

} // namespace

DestinationSurvey::DestinationSurvey(DeviceWatch &devices, const AppSettings &settings, Tools tools, Hooks hooks,
                                     Intervals intervals)
    : m_devices(devices)
    , m_settings(settings)
    , m_tools(std::move(tools))
    , m_hooks(std::move(hooks))
{
    m_lookTimer.setInterval(intervals.look);
    QObject::connect(&m_lookTimer, &QTimer::timeout, &m_lookTimer, [this] {
        // The task may be dropped: it runs on and frees itself.
        [[maybe_unused]] auto looking = lookAgain();
    });
}

DestinationSurvey::~DestinationSurvey() = default;

DestinationSurvey::Tools DestinationSurvey::onThisComputer(DriveCheck &drives)
{
    return {.pool = QThreadPool::globalInstance(), .drives = drives, .today = [] { return toQDateTime(localTimestampNow()).date(); }};
}

void DestinationSurvey::changeChoice(const std::function<void(GroupChoice &)> &change)
{
    change(m_choice);
    measureChoice();
    m_hooks.changed();
    // Whether what is chosen fits, in the words of the space check.
    [[maybe_unused]] auto looking = lookAgain();
}

void DestinationSurvey::measureChoice()
{
    if (m_needOf)
        m_need = m_needOf(takesOf(m_choice));
    if (m_needInBackupOf)
        m_needInBackup = m_needInBackupOf(takesOf(m_choice));
}

void DestinationSurvey::takeListing(std::shared_ptr<const std::vector<MediaUnit>> units, std::vector<bool> there)
{
    if (units == m_choice.sharedUnits() && m_choice.changedByUser())
        m_choice = m_choice.marked(std::move(there));
    else if (m_grown)
        // The whole of the listing the choice grew with: what was chosen while it was listed stays.
        m_choice = m_choice.carriedTo(std::move(units), std::move(there));
    else
        m_choice = GroupChoice(std::move(units), std::move(there));
    m_grown = false;
}

void DestinationSurvey::takeGrowth(std::shared_ptr<const std::vector<MediaUnit>> units)
{
    m_choice = m_grown ? m_choice.carriedTo(std::move(units), {}) : GroupChoice(std::move(units), {});
    m_grown = true;
    measureChoice();
    // The survey under way counts with folders it found fit for it; the look at the grown groups follows it.
    if (!m_markingGrowth && m_look.counting && m_look.checked && m_settings.hasDestination()) {
        // The task may be dropped: it runs on and frees itself.
        [[maybe_unused]] auto marking = markGrowth();
    }
}

namespace {
constexpr std::chrono::milliseconds kGrowthLookPause{500};
} // namespace

QCoro::Task<> DestinationSurvey::markGrowth()
{
    const std::weak_ptr<int> alive = m_alive;
    const std::uint64_t survey = m_survey;
    m_markingGrowth = true;
    // Only the groups added since the last look are looked for: the choice carries the marks of those before, and a
    // look over every group so far at each folder would cost the square of the listing, on the cores the walk needs.
    std::size_t marked = 0;
    std::shared_ptr<const std::vector<MediaUnit>> counted;
    while (m_grown && counted != m_choice.sharedUnits()) {
        counted = m_choice.sharedUnits();
        const AppSettings settings = m_settings;
        const RunShape shape{.backup = settings.hasBackup() ? settings.backup() : std::nullopt};
        std::vector<MediaUnit> added(counted->begin() + static_cast<std::ptrdiff_t>(std::min(marked, counted->size())), counted->end());
        std::optional<NewFilesLook> found;
        try {
            QCoro::Task<NewFilesLook> counting = countNewFiles(m_tools.pool, std::move(added), *settings.destination(), settings.layout(),
                                                                m_tools.today(), shape);
            found = co_await std::move(counting);
        } catch (const std::exception &) {
            // Marks that could not be looked for wait for the whole listing's count.
        }
        if (alive.expired())
            co_return;
        // Only for the listing still growing in the same survey, whose groups begin with those counted.
        const std::vector<MediaUnit> &now = m_choice.units();
        const bool same = m_grown && survey == m_survey && found && !counted->empty() && now.size() >= counted->size()
            && GroupChoice::groupKey(now[counted->size() - 1]) == GroupChoice::groupKey(counted->back())
            && (marked == 0 || m_choice.thereKnown());
        if (!same)
            break;
        std::vector<bool> there;
        there.reserve(now.size());
        for (std::size_t unit = 0; unit < marked; ++unit)
            there.push_back(m_choice.isThere(unit));
        there.insert(there.end(), found->unitThere.begin(), found->unitThere.end());
        marked = there.size();
        there.resize(now.size(), false);
        m_choice = m_choice.carriedTo(m_choice.sharedUnits(), std::move(there));
        measureChoice();
        m_hooks.changed();
        // The folders that arrive meanwhile are looked for together: each look reads the dated folders they fall in,
        // which a phone's folders share.
        if (m_grown && counted != m_choice.sharedUnits()) {
            co_await QCoro::sleepFor(kGrowthLookPause);
            if (alive.expired())
                co_return;
        }
    }
    if (!alive.expired())
        m_markingGrowth = false;
}

void DestinationSurvey::setHomeScreenShown(bool shown)
{
    m_homeScreenShown = shown;
    follow();
}

void DestinationSurvey::follow()
{
    const bool idle = m_hooks.idle();
    // A transfer begun ends the wait for a count: the run counts for itself.
    if (!idle)
        m_countEnded.wakeAll();
    if (!m_homeScreenShown || !m_on || !idle) {
        m_lookTimer.stop();
        m_mountWatch.reset();
        return;
    }
    if (!m_lookTimer.isActive())
        m_lookTimer.start();
    // A drive plugged in or pulled out changes what the folder can take, and whether it is there at all.
    if (!m_mountWatch)
        m_mountWatch = std::make_unique<MountWatch>([this] {
            [[maybe_unused]] auto looking = lookAgain();
        });
}

void DestinationSurvey::start()
{
    if (!m_on || !m_hooks.idle())
        return;
    // The returned task may be dropped: its coroutine keeps running and frees itself when done.
    [[maybe_unused]] auto surveying = survey();
}

QCoro::Task<DestinationSurvey::FolderChecks> DestinationSurvey::checkFolders(const AppSettings &settings, bool destinationToo)
{
    DriveCheck &drives = m_tools.drives;
    const std::optional<QString> destination = settings.hasDestination() ? settings.destination() : std::nullopt;
    const std::optional<QString> backup = settings.hasBackup() ? settings.backup() : std::nullopt;
    return onPool(m_tools.pool, [destination, backup, destinationToo, &drives] {
        FolderChecks checks;
        if (destination && destinationToo) {
            checks.destination = checkDestination(*destination, drives);
            if (!QFileInfo::exists(*destination))
                checks.absent << *destination;
        }
        if (backup) {
            checks.backup = checkBackup(destination, *backup, drives);
            if (!QFileInfo::exists(*backup))
                checks.absent << *backup;
        }
        return checks;
    });
}

QCoro::Task<std::shared_ptr<const std::vector<MediaUnit>>> DestinationSurvey::listGroups(DeviceInfo device)
{
    const std::weak_ptr<int> alive = m_alive;
    std::shared_ptr<const std::vector<MediaUnit>> units;
    try {
        QCoro::Task<std::shared_ptr<const std::vector<MediaUnit>>> listing = m_devices.groupsOf(std::move(device));
        units = co_await std::move(listing);
    } catch (const std::exception &) {
        // Groups that could not be listed are not shown: a run lists the device itself and says what it finds.
    }
    if (alive.expired())
        co_return std::shared_ptr<const std::vector<MediaUnit>>();
    if (units && units != m_choice.sharedUnits()) {
        takeListing(units, {});
        m_hooks.changed();
    }
    co_return units;
}

QCoro::Task<> DestinationSurvey::survey()
{
    const std::uint64_t survey = ++m_survey;
    const std::weak_ptr<int> alive = m_alive;
    const auto current = [&] { return !alive.expired() && survey == m_survey; };
    const AppSettings settings = m_settings;
    const std::optional<DeviceInfo> device = m_devices.readyDevice();
    const bool count = device && settings.hasDestination();
    // What was known of another folder or device goes at once; a folder not there yet is still not there.
    Look look{.counting = count, .absent = m_look.absent};
    m_need.reset();
    m_needInBackup.reset();
    m_needOf = {};
    m_needInBackupOf = {};
    if (!device && m_choice.size() > 0) {
        m_choice = GroupChoice();
        m_grown = false;
        m_hooks.changed();
    }
    show(look);
    if (!settings.hasDestination() && !settings.hasBackup()) {
        // Nothing to count against, but the groups can be shown and chosen.
        if (device)
            co_await listGroups(*device);
        co_return;
    }

    QCoro::Task<FolderChecks> checking = checkFolders(settings);
    const FolderChecks checks = co_await std::move(checking);
    if (!current())
        co_return;
    look.free = freeOf(checks.destination);
    look.problem = problemOf(checks.destination);
    look.backupFree = freeOf(checks.backup);
    look.backupProblem = problemOf(checks.backup);
    look.absent = checks.absent;
    look.checked = true;
    // A folder that cannot take a run is not counted: its drive may not even be there. With a backup folder a file
    // is new unless both hold it, so neither is counted while one of them cannot be looked into.
    look.counting = count && !look.problem && !look.backupProblem;
    show(look);
    if (!look.counting) {
        if (device)
            co_await listGroups(*device);
        co_return;
    }

    const std::optional<DiskSpace> space = checks.destination ? checks.destination->space : std::nullopt;
    const std::optional<DiskSpace> backupSpace = checks.backup ? checks.backup->space : std::nullopt;
    std::optional<NewFilesLook> found;
    std::shared_ptr<const std::vector<MediaUnit>> units;
    try {
        QCoro::Task<std::shared_ptr<const std::vector<MediaUnit>>> listing = listGroups(*device);
        units = co_await std::move(listing);
        if (!current())
            co_return;
        if (units) {
            const RunShape shape{.readsAll = !settings.copyOnly() || settings.verifyAll(),
                                 .convertsHeic = settings.convertHeicToJpg(),
                                 .space = space,
                                 .backup = settings.hasBackup() ? settings.backup() : std::nullopt,
                                 .backupSpace = settings.hasBackup() ? backupSpace : std::nullopt};
            QCoro::Task<NewFilesLook> counting = countNewFiles(m_tools.pool, *units, *settings.destination(),
                                                                settings.layout(), m_tools.today(), shape);
            found = co_await std::move(counting);
        }
    } catch (const std::exception &) {
        // A count that fails only goes unsaid: a run lists the device itself and says what it finds.
    }
    if (!current())
        co_return;
    look.counting = false;
    if (found) {
        look.newFiles = found->newFiles;
        look.alreadyThere = found->alreadyThere;
        // When the home screen knows what is new: what a look at the program from outside can time.
        m_hooks.debug(u"Destination count: %1 new, %2 already there, %3 groups"_s.arg(found->newFiles).arg(found->alreadyThere).arg(units->size()));
        takeListing(units, std::move(found->unitThere));
        m_needOf = std::move(found->needOf);
        m_needInBackupOf = std::move(found->backupNeedOf);
        if (m_needOf)
            found->need = m_needOf(takesOf(m_choice));
        if (m_needInBackupOf)
            found->backupNeed = m_needInBackupOf(takesOf(m_choice));
        // Each folder's own refusal, so that the words say which folder is short of room.
        if (space) {
            m_need = found->need;
            look.problem = spaceRefusal(found->need, *space, *settings.destination());
        }
        if (settings.hasBackup() && backupSpace) {
            m_needInBackup = found->backupNeed;
            look.backupProblem = backupSpaceRefusal(found->backupNeed, *backupSpace, *settings.backup());
        }
    }
    show(look);
}

QCoro::Task<> DestinationSurvey::lookAgain()
{
    if (!m_on || !m_hooks.idle() || (!m_settings.hasDestination() && !m_settings.hasBackup()) || m_look.counting)
        co_return;
    const std::uint64_t survey = m_survey;
    const std::weak_ptr<int> alive = m_alive;
    const AppSettings settings = m_settings;
    QCoro::Task<FolderChecks> checking = checkFolders(settings);
    const FolderChecks checks = co_await std::move(checking);
    // A survey begun meanwhile knows better.
    if (alive.expired() || survey != m_survey || m_look.counting || !m_hooks.idle())
        co_return;
    const std::optional<QString> problem = problemOf(checks.destination);
    const std::optional<QString> backupProblem = problemOf(checks.backup);
    // Folders that could not take a run were never counted: now that they can, they are counted.
    if ((m_look.problem || m_look.backupProblem) && !problem && !backupProblem && !m_look.newFiles && m_devices.readyDevice()) {
        start();
        co_return;
    }
    Look look = m_look;
    look.free = freeOf(checks.destination);
    look.problem = problem;
    look.backupFree = freeOf(checks.backup);
    look.backupProblem = backupProblem;
    look.absent = checks.absent;
    // What was counted in a folder that is gone or unusable now says nothing; it is counted again once it is back.
    if (problem || backupProblem) {
        look.newFiles.reset();
        look.alreadyThere.reset();
        m_need.reset();
        m_needInBackup.reset();
    }
    if (!look.problem && m_need && checks.destination && checks.destination->space)
        look.problem = spaceRefusal(*m_need, *checks.destination->space, *settings.destination());
    if (!look.backupProblem && m_needInBackup && checks.backup && checks.backup->space)
        look.backupProblem = backupSpaceRefusal(*m_needInBackup, *checks.backup->space, *settings.backup());
    show(look);
}

QCoro::Task<bool> DestinationSurvey::lookAtBackupAlone()
{
    const std::weak_ptr<int> alive = m_alive;
    std::optional<DestinationCheck> check;
    if (m_settings.hasBackup()) {
        QCoro::Task<FolderChecks> checking = checkFolders(m_settings, false);
        const FolderChecks checks = co_await std::move(checking);
        if (alive.expired())
            co_return false;
        check = checks.backup;
    }
    Look look = m_look;
    look.backupFree = freeOf(check);
    look.backupProblem = problemOf(check);
    show(look);
    co_return true;
}

QCoro::Task<bool> DestinationSurvey::settleBeforeStart()
{
    const std::weak_ptr<int> alive = m_alive;
    // Start never waits for the count, but the question does: what is new may not fit.
    QCoro::Task<bool> counted = countDone();
    if (!co_await std::move(counted))
        co_return false;
    co_await lookAgain();
    if (alive.expired())
        co_return false;
    // A folder that could not take a run before is counted now that it can.
    QCoro::Task<bool> recounted = countDone();
    co_return co_await std::move(recounted);
}

QCoro::Task<bool> DestinationSurvey::countDone()
{
    const std::weak_ptr<int> alive = m_alive;
    while (m_look.counting && m_hooks.idle()) {
        WakeList::Awaiter ended = m_countEnded.next();
        co_await ended;
        if (alive.expired())
            co_return false;
    }
    co_return true;
}

void DestinationSurvey::show(Look look)
{
    if (look == m_look)
        return;
    m_look = std::move(look);
    if (!m_look.counting)
        m_countEnded.wakeAll();
    m_hooks.changed();
}

} // namespace tarvane::app
