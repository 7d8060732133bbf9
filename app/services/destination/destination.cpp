/*
 * Holds a run's destination folder open and does the run's file work there on pool threads: copies
 * wait in a staging folder inside it, are checked by digest, then move to a free name. open()
 * locks the folder, makes and sweeps the staging folder and probes the file system before a
 * Destination exists; close() removes the staging folder if it is empty and gives up the lock. In
 * between, the workers use the two held descriptors by number, so their tasks must finish before
 * close() or destruction. Stored identities reveal a folder that was moved or swapped.
 */
#include "app/services/destination/destination.h"

#include "app/services/destination/file_system_kind.h"
#include "app/services/destination/run_lock.h"
#include "app/services/destination/staging_names.h"
#include "app/services/destination/system_failure.h"
#include "app/services/file_system_error.h"
#include "app/services/capture_date/byte_source.h"
#include "app/services/path_join.h"
#include "app/services/pool_call.h"
#include "protocol/sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

// Device and inode together identify a folder whatever path leads to it: a rename keeps the pair,
// while another folder put under the same name has a different one. The descriptors held in State
// keep the inode numbers from being reused during the run.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const Identity &, const Identity &) = default;
};

Identity identityOf(const struct stat &info)
{
    return {info.st_dev, info.st_ino};
}

Identity identityOf(int fd, const QString &path)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        failWith(errno, path);
    return identityOf(info);
}

} // namespace

// What open() gathers and the methods draw on. Once open, only stagedCount changes until close()
// resets the descriptors, so workers can be given copies of the rest without a lock.
struct Destination::State {
    QString path;
    QString stagingFolderPath;
    QString runId;
    QThreadPool *pool = nullptr;
    UniqueFd folder;
    UniqueFd staging;
    UniqueFd lockFile; // where a lock on the folder does not meet every other run: see run_lock.h
    Identity folderIdentity;
    Identity stagingIdentity;
    FileSystemTraits traits;
    QStringList foreign;
    QString stagingPrefix; // what a staging name is appended to for the host
    quint64 stagedCount = 0;
    // Set when another run holds the folder; open() then gives a null pointer instead of throwing.
    bool busy = false;
};

namespace {

using State = Destination::State;

// The folder itself, made when missing; the path is the user's, links in it included.
UniqueFd openFolder(const QString &path)
{
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(native(path).toStdString()), made);
    if (made)
        throw FileSystemError(QString::fromStdString(made.message()), path, made.value());
    UniqueFd folder(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        failWith(errno, path);
    return folder;
}

// Removes what a killed run of this program left; everything else is named and left alone.
QStringList sweepStaging(int staging, const QString &stagingPath)
{
    QStringList foreign;
    // fdopendir() takes over the descriptor it is given and closedir() closes it, so it gets a
    // duplicate and the run's own stays open. The two share one read position, hence the rewind
    // before reading.
    const int listing = ::fcntl(staging, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        failWith(errno, stagingPath);
    DIR *folder = ::fdopendir(listing);
    if (!folder) {
        ::close(listing);
        failWith(errno, stagingPath);
    }
    ::rewinddir(folder);
    while (const dirent *entry = ::readdir(folder)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == u"."_s || name == u".."_s || name == QString::fromLatin1(kRunLockFileName))
            continue;
        struct stat info {};
        // The entry itself is examined and not what it links to, so a symbolic link is listed as
        // foreign even under a staging name. An own file that cannot be removed ends up in the
        // same list.
        const bool regular = ::fstatat(staging, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
        if (regular && isOwnStagingName(name) && ::unlinkat(staging, entry->d_name, 0) == 0)
            continue;
        foreign.append(name);
    }
    ::closedir(folder);
    // readdir() gives names in no particular order.
    foreign.sort();
    return foreign;
}

// Learns what the file system can do from probe files of this run in the staging folder.
FileSystemTraits probeTraits(int folder, int staging, const QString &stagingPath, const QString &runId)
{
    FileSystemTraits traits;
    QString current = probeFileName(runId, u"a"_s);
    {
        UniqueFd probe(::openat(staging, native(current).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!probe)
            failWith(errno, shownPath(stagingPath, current));
    }
    // Captures current by reference, so it removes the probe file under whatever name it has by
    // then, a or b.
    const auto cleanUp = [&] { ::unlinkat(staging, native(current).constData(), 0); };

    bool renameNoReplace = false;
    const QString renamed = probeFileName(runId, u"b"_s);
    if (::renameat2(staging, native(current).constData(), staging, native(renamed).constData(), RENAME_NOREPLACE) == 0) {
        renameNoReplace = true;
        // These three errors mean that the call or its flag is not supported, which is an answer
        // to the probe. Any other error is a real failure and ends the opening; errno is saved
        // first because cleanUp() may overwrite it.
        current = renamed;
    } else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        const int error = errno;
        cleanUp();
        failWith(error, shownPath(stagingPath, current));
    }
    // Tried even when the rename worked, because keepsFatTimes() below needs the answer too.
    bool hardLinks = false;
    const QString linked = probeFileName(runId, u"c"_s);
    if (::linkat(staging, native(current).constData(), staging, native(linked).constData(), 0) == 0) {
        hardLinks = true;
        ::unlinkat(staging, native(linked).constData(), 0);
    }
    traits.placeMethod = renameNoReplace ? PlaceMethod::renameNoReplace
                       : hardLinks      ? PlaceMethod::hardLink
                                        : PlaceMethod::reservation;

    // A name that differs only in case is the same name where the file system ignores case. (Inode numbers cannot
    // tell: FUSE gives each name its own.)
    const QString upper = current.toUpper();
    // O_EXCL does the telling: where case is ignored, the upper-case name meets the existing probe
    // file and the open fails.
    UniqueFd sameInUpperCase(::openat(staging, native(upper).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    traits.caseSensitive = bool(sameInUpperCase);
    if (sameInUpperCase) {
        sameInUpperCase.reset();
        ::unlinkat(staging, native(upper).constData(), 0);
    }

    // Drives carried to Windows computers keep to Windows's names even where their driver takes more (ntfs-3g does).
    const FileSystemKind kind = fileSystemKindOf(folder);
    const QString colon = probeFileName(runId, u"a:b"_s);
    UniqueFd named(::openat(staging, native(colon).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    // A refused colon is enough to restrict names; where the colon is accepted, the kind of file
    // system still decides.
    traits.restrictedNames = !named || keepsWindowsNames(kind);
    if (named) {
        named.reset();
        ::unlinkat(staging, native(colon).constData(), 0);
    }

    // FAT and exFAT keep times from 1980 on, to 2 seconds. Through FUSE the kernel cannot say which file system it
    // is, and the times it shows are the ones set until the drive is mounted again: a file system without hard
    // links that ignores case is taken for one of them.
    traits.fatTimes = keepsFatTimes(kind, traits.caseSensitive, hardLinks);
    cleanUp();
    return traits;
}

// The path through which the host reaches the opened staging folder itself; the folder's path where the
// system offers no such path.
QString stagingPrefixFor(int staging, const QString &stagingPath)
{
    // For descriptor 7 the prefix becomes "/proc/self/fd/7/", which still leads to the opened
    // folder after a rename, for as long as the descriptor is open. The identities are compared
    // first, so the path is used only when it really reaches that folder.
    const QString viaDescriptor = u"/proc/self/fd/%1"_s.arg(staging);
    struct stat seen {};
    struct stat held {};
    if (::stat(native(viaDescriptor).constData(), &seen) == 0 && ::fstat(staging, &held) == 0 && identityOf(seen) == identityOf(held))
        return viaDescriptor + u'/';
    return stagingPath + u'/';
}

// The order of steps matters: the folder's lock is tried before anything is written inside, and
// the probes come after the sweep. A busy state comes back without sweep or probes, and dropping
// it closes the descriptors opened so far.
std::unique_ptr<State> openOnWorker(const QString &path, const QString &runId)
{
    auto state = std::make_unique<State>();
    state->path = path;
    state->runId = runId;
    state->stagingFolderPath = joinPath(path, kStagingFolderName);
    state->folder = openFolder(path);
    state->folderIdentity = identityOf(state->folder.get(), path);

    // The lock is on the opened folder itself: a staging folder renamed or swapped mid-run cannot take it away.
    bool folderLocked = false;
    // With LOCK_NB a lock held by another run is reported at once as EWOULDBLOCK instead of being
    // waited for. Any other error means the folder cannot be locked this way, and the lock file
    // below takes over.
    if (::flock(state->folder.get(), LOCK_EX | LOCK_NB) == 0) {
        folderLocked = true;
    } else if (errno == EWOULDBLOCK) {
        state->busy = true;
        return state;
    }

    const QByteArray stagingName = native(kStagingFolderName);
    // EEXIST is no failure: a staging folder that an earlier run left is used again.
    if (::mkdirat(state->folder.get(), stagingName.constData(), 0777) != 0 && errno != EEXIST)
        failWith(errno, state->stagingFolderPath);
    state->staging = openFolderBelow(state->folder.get(), path, {kStagingFolderName}, false);
    state->stagingIdentity = identityOf(state->staging.get(), state->stagingFolderPath);
    // Network file systems lock only files that are open for writing, and where the folder's lock may not meet one
    // taken through another spelling of its path, the lock file is what every spelling meets. Taken before the
    // sweep: another run's staging files are never removed.
    if (!folderLocked || !folderLocksMeetEverySpelling(fileSystemKindOf(state->folder.get()))) {
        std::optional<UniqueFd> lock = acquireRunLock(state->staging.get(), state->stagingFolderPath, runId);
        if (!lock) {
            state->busy = true;
            return state;
        }
        state->lockFile = std::move(*lock);
    }
    try {
        state->foreign = sweepStaging(state->staging.get(), state->stagingFolderPath);
        state->traits = probeTraits(state->folder.get(), state->staging.get(), state->stagingFolderPath, runId);
        state->stagingPrefix = stagingPrefixFor(state->staging.get(), state->stagingFolderPath);
    } catch (...) {
        // A lock file left naming this process would keep it out of the folder until it ends.
        releaseRunLock(state->staging.get(), state->lockFile);
        throw;
    }
    return state;
}

// A modification time the file system keeps as it is given: FAT's range is 1980 to 2107.
timespec storableTime(const QDateTime &time, bool fatTimes)
{
    qint64 msecs = time.toMSecsSinceEpoch();
    if (fatTimes) {
        // Both limits lie at least a day inside the range, which leaves room for a driver that
        // stores local time to shift the value by a zone's offset. A time in 1970 becomes 2
        // January 1980.
        static const qint64 earliest = QDateTime(QDate(1980, 1, 2), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        static const qint64 latest = QDateTime(QDate(2107, 12, 30), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        msecs = std::clamp(msecs, earliest, latest);
    }
    // Rounds down so that the nanoseconds are not negative, as utimensat() requires: -1 ms gives
    // second -1 and 999000000 ns, where plain division would give second 0 and -1000000 ns.
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    return {static_cast<time_t>(seconds), static_cast<long>((msecs - seconds * 1000) * 1000000)};
}

} // namespace

// Judges the folder without creating probe files as a run does. How files can be placed is not
// determined here, so placeMethod keeps its default.
FileSystemTraits observedTraits(int folder)
{
    const FileSystemKind kind = fileSystemKindOf(folder);
    FileSystemTraits traits;
    traits.caseSensitive = !ignoresCaseUnwritten(folder, kind);
    // A FUSE drive that ignores case is taken for exFAT, as probing a run's staging folder would find it.
    traits.restrictedNames = keepsWindowsNames(kind) || (kind == FileSystemKind::fuse && !traits.caseSensitive);
    traits.fatTimes = keepsFatTimes(kind, traits.caseSensitive);
    return traits;
}

Destination::Destination(std::unique_ptr<State> state)
    : m(std::move(state))
{
}

// Defined here because the unique_ptr needs the complete State to delete it. Destruction alone
// does not remove the staging folder; close() does that.
Destination::~Destination() = default;

std::optional<QString> Destination::refusal(const QString &path)
{
    // Compares whole path segments after cleanPath() has resolved "." and "..", so a folder whose
    // name merely contains the staging name is accepted.
    const auto inStaging = [](const QString &folder) {
        const QStringList parts = QDir::cleanPath(folder).split(u'/', Qt::SkipEmptyParts);
        return std::any_of(parts.begin(), parts.end(),
                           [](const QString &part) { return part.compare(kStagingFolderName, Qt::CaseInsensitive) == 0; });
    };
    // The path is tested both as given and with its links resolved, since a link elsewhere may
    // lead into a staging folder. For a folder that does not exist yet canonicalFilePath() is
    // empty, and only the given path counts.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (inStaging(path) || (!resolved.isEmpty() && inStaging(resolved)))
        return u"This folder is inside %1, where Tarvane keeps copies while it checks them. Choose a folder outside %1."_s.arg(
            kStagingFolderName);
    return std::nullopt;
}

QCoro::Task<std::unique_ptr<Destination>> Destination::open(QString path, QString runId, QThreadPool *pool)
{
    // The worker's result travels in a shared_ptr, and the State is moved out of it once the task
    // is done.
    auto opening = onPool(pool, [path, runId] { return std::shared_ptr<State>(openOnWorker(path, runId)); });
    std::shared_ptr<State> opened = co_await std::move(opening);
    if (opened->busy)
        co_return std::unique_ptr<Destination>();
    auto state = std::make_unique<State>(std::move(*opened));
    state->pool = pool;
    co_return std::unique_ptr<Destination>(new Destination(std::move(state)));
}

const QString &Destination::path() const { return m->path; }
const QString &Destination::runId() const { return m->runId; }
const FileSystemTraits &Destination::traits() const { return m->traits; }
const QStringList &Destination::foreignStagingEntries() const { return m->foreign; }

QString Destination::newStagingName(const QString &objectId)
{
    // The count rises with each call, so an object staged twice in one run gets two different
    // names. It is a plain counter, so calls must not overlap.
    return stagingFileName(m->runId, ++m->stagedCount, objectId);
}

QString Destination::stagingPath(const QString &stagingName) const
{
    return m->stagingPrefix + stagingName;
}

QString Destination::pathOf(const FileTarget &target) const
{
    // Only joins strings: nothing is looked up on the disk, and the target may not exist.
    return joinPath(joinPath(m->path, target.folder), target.name);
}

QCoro::Task<qint64> Destination::stagedLength(QString stagingName) const
{
    const int staging = m->staging.get();
    const QString shown = shownPath(m->stagingFolderPath, stagingName);
    return onPool(m->pool, [staging, stagingName, shown] {
        struct stat info {};
        // Looks at the entry itself, not at a link's target; anything but a regular file is
        // reported as EINVAL.
        if (::fstatat(staging, native(stagingName).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            failWith(errno, shown);
        if (!S_ISREG(info.st_mode))
            failWith(EINVAL, shown);
        return static_cast<qint64>(info.st_size);
    });
}

QCoro::Task<std::optional<CaptureDate>> Destination::stagedCaptureDate(QString stagingName) const
{
    const int staging = m->staging.get();
    return onPool(m->pool, [staging, stagingName]() -> std::optional<CaptureDate> {
        const UniqueFd file(::openat(staging, native(stagingName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file)
            return std::nullopt; // the placing that follows says what is wrong with it
        // Reads through the descriptor that file owns, so file has to stay open until
        // readCaptureDate() returns.
        const FileByteSource source(file.get());
        return readCaptureDate(source);
    });
}

QCoro::Task<PlacedIndex> Destination::placedIndex() const
{
    return onPool(m->pool, [folder = m->folder.get()] { return readPlacedIndex(folder); });
}

QCoro::Task<QByteArray> Destination::stagedHead(QString stagingName) const
{
    const int staging = m->staging.get();
    const QString folderPath = m->stagingFolderPath;
    return onPool(m->pool, [staging, stagingName, folderPath] {
        const UniqueFd file(::openat(staging, native(stagingName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file)
            failWith(errno, shownPath(folderPath, stagingName));
        QByteArray head(kHeadBytes, '\0');
        qsizetype got = 0;
        // read() may deliver less than was asked for, so it is repeated until the buffer is full
        // or the file ends. A file shorter than kHeadBytes gives a head of its own length.
        while (got < head.size()) {
            const ssize_t count = ::read(file.get(), head.data() + got, static_cast<std::size_t>(head.size() - got));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                failWith(errno, shownPath(folderPath, stagingName));
            if (count == 0)
                break;
            got += count;
        }
        head.truncate(got);
        return head;
    });
}

QCoro::Task<> Destination::discardStaged(QString stagingName) const
{
    const int staging = m->staging.get();
    const QString folderPath = m->stagingFolderPath;
    auto removing = onPool(m->pool, [staging, folderPath, stagingName] {
        removeFileAt(staging, folderPath, stagingName);
        return Done{};
    });
    try {
        co_await std::move(removing);
    } catch (const FileSystemError &) {
        // A staging file that stays behind holds a copy, never an original; the next run removes it.
    }
}

// Checks the staged copy, then moves it to a free name, or drops it when the target folder already
// has the same content. A digest that does not match is an outcome, a default Placement, and not
// an exception; failures of the file system throw.
QCoro::Task<Placement> Destination::place(PlacementRequest request) const
{
    const State &s = *m;
    return onPool(s.pool, [request = std::move(request), path = s.path, stagingPath = s.stagingFolderPath, folder = s.folder.get(),
                           staging = s.staging.get(), folderIdentity = s.folderIdentity, stagingIdentity = s.stagingIdentity,
                           traits = s.traits] {
        // The same check as ensureInPlace(), in the same visit: a file is never placed into a folder that is no
        // longer the destination.
        struct stat now {};
        // Here a failing stat() counts as a moved destination whatever its error, while
        // ensureInPlace() passes on errors other than a missing path.
        if (::stat(native(path).constData(), &now) != 0 || identityOf(now) != folderIdentity
            || ::fstatat(folder, native(kStagingFolderName).constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || identityOf(now) != stagingIdentity)
            throw FileSystemError::destinationMoved(path);

        const QByteArray stagingName = native(request.stagingName);
        QByteArray head;
        // The digest comes from reading the staged file again just before it is placed, so damage
        // on the way to the disk shows here. The same call is given head, which goes back with the
        // result.
        if (hashFileAt(staging, stagingPath, request.stagingName, &head) != request.expectedDigest) {
            removeFileAt(staging, stagingPath, request.stagingName);
            return Placement{};
        }
        // Set while the file is still staged, so it never stands under its final name with the
        // wrong time, and a refusal here comes before anything is placed.
        if (request.modified) {
            // Both times given: exfat-fuse drops a new modification time when the access time is left as it is.
            const timespec time = storableTime(*request.modified, traits.fatTimes);
            const timespec times[2] = {time, time};
            if (::utimensat(staging, stagingName.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
                failWith(errno, shownPath(stagingPath, request.stagingName));
        }
        const QString folderPath = joinPath(path, request.target.folder);
        const UniqueFd target = openFolderBelow(folder, path, request.target.folder, true);
        QString from = request.target.name;
        // A round is repeated only when another file took the free name first. The bound keeps a
        // folder that fills up all the time from holding the worker forever.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const NameChain chain = readNameChain(target.get(), folderPath, from);
            if (chain.failure)
                throw *chain.failure;
            // An existing file is only read, and hashed only when its length agrees.
            for (const TakenName &taken : chain.taken) {
                if (taken.entry == PathEntry::regularFile && taken.size == request.length
                    && hashFileAt(target.get(), folderPath, taken.name) == request.expectedDigest) {
                    // The content is already there, so the staged copy goes and the existing
                    // file's name is reported. That file keeps its own modification time.
                    removeFileAt(staging, stagingPath, request.stagingName);
                    return Placement{.outcome = Placement::Outcome::alreadyPresent, .name = taken.name, .head = head};
                }
            }
            if (moveWithoutReplacing(staging, request.stagingName, target.get(), chain.freeName, traits.placeMethod, folderPath))
                return Placement{.outcome = Placement::Outcome::placed, .name = chain.freeName, .head = head};
            // Something came to the free name since the chain was read: read on from there.
            from = chain.freeName;
        }
        throw FileSystemError(u"no free name could be found"_s, shownPath(folderPath, request.target.name), EEXIST);
    });
}

QCoro::Task<std::vector<NameChain>> Destination::nameChains(std::vector<FileTarget> targets) const
{
    return onPool(m->pool, [targets = std::move(targets), path = m->path, folder = m->folder.get()] {
        return readNameChains(folder, path, targets);
    });
}

QCoro::Task<FileContent> Destination::readFile(FileTarget target) const
{
    return onPool(m->pool, [target = std::move(target), path = m->path, folder = m->folder.get()] {
        const QString folderPath = joinPath(path, target.folder);
        const QString shown = shownPath(folderPath, target.name);
        const UniqueFd opened = openFolderBelow(folder, path, target.folder, false);
        const UniqueFd file(::openat(opened.get(), native(target.name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        // errno belongs to whichever call failed, since fstat() is not reached without a
        // descriptor.
        if (!file || ::fstat(file.get(), &info) != 0)
            failWith(errno, shown);
        if (!S_ISREG(info.st_mode))
            failWith(EINVAL, shown);
        // Sized by the length at opening: bytes added later are not read, and a file that shrinks
        // meanwhile ends in EIO instead of a buffer with an unset tail.
        QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t count = ::read(file.get(), bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                failWith(count < 0 ? errno : EIO, shown);
            done += count;
        }
        // Drops what is finer than a millisecond: 10 s and 123456789 ns become 10123.
        const qint64 msecs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        return FileContent{.bytes = std::move(bytes), .modified = QDateTime::fromMSecsSinceEpoch(msecs)};
    });
}

QCoro::Task<> Destination::stageCopyOf(const Destination &source, QString sourceStagingName, QString stagingName) const
{
    // Runs on this destination's pool but reads through the source's staging descriptor, so both
    // must stay open until the copy is done.
    return onPool(m->pool, [from = source.m->staging.get(), fromPath = source.m->stagingFolderPath, sourceStagingName,
                            to = m->staging.get(), toPath = m->stagingFolderPath, stagingName] {
        copyFileAcross(from, fromPath, sourceStagingName, to, toPath, stagingName);
        return Done{};
    });
}

QCoro::Task<QString> Destination::writeStagingFile(QString stagingName, QByteArray bytes) const
{
    return onPool(m->pool, [stagingName, bytes, staging = m->staging.get(), folderPath = m->stagingFolderPath] {
        const QString shown = shownPath(folderPath, stagingName);
        // O_EXCL makes an existing file or link of this name an error instead of overwriting it.
        UniqueFd file(::openat(staging, native(stagingName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file)
            failWith(errno, shown);
        int error = 0;
        for (qsizetype done = 0; error == 0 && done < bytes.size();) {
            const ssize_t count = ::write(file.get(), bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
            if (count < 0 && errno == EINTR)
                continue;
            // A write that takes nothing and reports no error would be repeated forever, so it is
            // treated as a full disk.
            error = count < 0 ? errno : count == 0 ? ENOSPC : 0;
            done += std::max<ssize_t>(count, 0);
        }
        // The results of fsync() and close() are both checked because a file system may report a
        // failed write only then.
        if (error == 0 && ::fsync(file.get()) != 0)
            error = errno;
        if (error == 0 && file.close() != 0)
            error = errno;
        // A half-written file is not left behind. error keeps the first failure's code, which
        // unlinkat() could otherwise replace in errno.
        if (error != 0) {
            ::unlinkat(staging, native(stagingName).constData(), 0);
            failWith(error, shown);
        }
        // Hashes the bytes in memory, not the file read back, so comparing this digest with the
        // staged file later also tests what reached the disk.
        protocol::Sha256 hash;
        hash.update(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return QString::fromStdString(hash.hexDigest());
    });
}

QCoro::Task<> Destination::removeOldConversionLeftovers(QStringList folder) const
{
    auto removing = onPool(m->pool, [folder = std::move(folder), path = m->path, root = m->folder.get()] {
        // Matches ".IMG_0001.jpg.1a2b.tarvane-part", but not the same name without its leading
        // dot, with "1A2B" in capitals or with nine hexadecimal digits.
        static const QRegularExpression leftover(uR"(^\..+\.[0-9a-f]{1,8}\.tarvane-part$)"_s);
        const UniqueFd opened = openFolderBelow(root, path, folder, false);
        DIR *listing = ::fdopendir(::fcntl(opened.get(), F_DUPFD_CLOEXEC, 0));
        if (!listing)
            return Done{};
        while (const dirent *entry = ::readdir(listing)) {
            // Only regular files go; a link or a folder whose name matches stays.
            struct stat info {};
            if (leftover.match(QFile::decodeName(entry->d_name)).hasMatch()
                && ::fstatat(opened.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
                ::unlinkat(opened.get(), entry->d_name, 0);
        }
        ::closedir(listing);
        return Done{};
    });
    try {
        co_await std::move(removing);
    } catch (const FileSystemError &) {
        // A folder that cannot be listed keeps its leftovers; they harm nothing.
    }
}

QCoro::Task<std::unique_ptr<AppendOnlyFile>> Destination::createFile(QString name) const
{
    const QString shown = shownPath(m->path, name);
    QThreadPool *pool = m->pool;
    auto creating = onPool(pool, [folder = m->folder.get(), name, shown] {
        // O_EXCL makes an existing name an error, so the file of an earlier run is not continued
        // by mistake. O_APPEND sends each write to the end of the file.
        auto file = std::make_shared<UniqueFd>(
            ::openat(folder, native(name).constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!*file)
            failWith(errno, shown);
        return file;
    });
    std::shared_ptr<UniqueFd> created = co_await std::move(creating);
    co_return std::make_unique<AppendOnlyFile>(std::move(*created), shown, pool);
}

QCoro::Task<> Destination::syncFolders(std::vector<QStringList> folders) const
{
    return onPool(m->pool, [folders = std::move(folders), path = m->path, folder = m->folder.get()] {
        for (const QStringList &segments : folders) {
            const UniqueFd opened = openFolderBelow(folder, path, segments, false);
            syncDescriptor(opened.get(), joinPath(path, segments));
        }
        // The destination folder itself is synced last, and also when the list is empty, which
        // covers files created directly in it.
        syncDescriptor(folder, path);
        return Done{};
    });
}

QCoro::Task<DiskSpace> Destination::space() const
{
    return onPool(m->pool, [folder = m->folder.get(), path = m->path] {
        return diskSpaceAt(folder, path);
    });
}

QCoro::Task<> Destination::ensureInPlace() const
{
    return onPool(m->pool, [path = m->path, folder = m->folder.get(), folderIdentity = m->folderIdentity,
                            stagingIdentity = m->stagingIdentity] {
        struct stat now {};
        if (::stat(native(path).constData(), &now) != 0) {
            // Only a path that leads nowhere any more counts as moved; a refused permission or a
            // failing drive is reported as the error it is.
            if (errno != ENOENT && errno != ENOTDIR)
                failWith(errno, path);
            throw FileSystemError::destinationMoved(path);
        }
        // The path must still lead to the held folder, and the staging name inside it to the held
        // staging folder. Another folder under either name counts as moved.
        if (identityOf(now) != folderIdentity
            || ::fstatat(folder, native(kStagingFolderName).constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || identityOf(now) != stagingIdentity)
            throw FileSystemError::destinationMoved(path);
        return Done{};
    });
}

QCoro::Task<> Destination::close()
{
    State &s = *m;
    // A second call finds no open folder and does nothing.
    if (!s.folder)
        co_return;
    // A reference to the state is enough because the task is awaited below; the Destination must
    // live until then.
    auto closing = onPool(s.pool, [&s] {
        // Works through the staging descriptor, so it has to come before that descriptor is
        // closed, and before the attempt to remove the folder.
        releaseRunLock(s.staging.get(), s.lockFile);
        struct stat named {};
        const QByteArray staging = native(kStagingFolderName);
        // Only our own staging folder, and only when empty: one swapped in under its name is not ours to remove.
        if (s.staging && ::fstatat(s.folder.get(), staging.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && identityOf(named) == s.stagingIdentity)
            ::unlinkat(s.folder.get(), staging.constData(), AT_REMOVEDIR);
        // The folder's descriptor is closed last: where it carries the lock, another run cannot
        // enter while the staging folder is still being removed.
        s.staging.reset();
        s.folder.reset(); // gives up the lock
        return Done{};
    });
    try {
        co_await std::move(closing);
    } catch (const FileSystemError &) {
    }
}

} // namespace tarvane::app
