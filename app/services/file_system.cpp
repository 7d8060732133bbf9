#include "app/services/file_system.h"

#include "app/services/free_name.h"
#include "app/services/pool_call.h"
#include "protocol/sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace tarvane::app {

namespace {

// Large blocks keep the hash fed at disk speed on multi-gigabyte videos.
constexpr qint64 kHashBlockSize = 1 << 20;

fs::path toNative(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    return fs::path(std::u8string(reinterpret_cast<const char8_t *>(utf8.constData()), static_cast<std::size_t>(utf8.size())));
}

QString systemText(const std::error_code &error)
{
    return QString::fromStdString(error.message());
}

QString errnoText(int error)
{
    return systemText(std::error_code(error, std::system_category()));
}

[[noreturn]] void fail(const std::error_code &error, const QString &path)
{
    throw FileSystemError(systemText(error), path, error.category() == std::system_category() || error.category() == std::generic_category() ? error.value() : 0);
}

void moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    // Some file systems cannot rename without replacing; a hard link refuses an existing target too.
    if (error == EINVAL || error == ENOSYS) {
        if (::link(source.constData(), target.constData()) == 0) {
            if (::unlink(source.constData()) == 0)
                return;
            error = errno;
            ::unlink(target.constData());
        } else {
            error = errno;
        }
    }
    throw FileSystemError(errnoText(error), error == ENOENT && !QFile::exists(from) ? from : to, error);
}

[[noreturn]] void failWithErrno(int error, const QString &path)
{
    throw FileSystemError(errnoText(error), path, error);
}

// A file's new name in its folder survives a crash only once the folder itself is synced.
void syncFolderOf(const QString &path)
{
    const fs::path folder = toNative(path).parent_path();
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// Reads through a descriptor opened without following a link: a link at a target name is never hashed
// as if it were the file it points to.
QString hashFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int descriptor = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        failWithErrno(errno, path);
    const std::unique_ptr<int, void (*)(int *)> closer(new int(descriptor), [](int *fd) { ::close(*fd); delete fd; });
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        failWithErrno(errno, path);
    protocol::Sha256 hash;
    // Sized to the file so a small photo does not map and fault in a whole block; left unfilled (it is read into).
    const auto blockSize = static_cast<std::size_t>(std::clamp<qint64>(info.st_size, 1, kHashBlockSize));
    const auto block = std::make_unique_for_overwrite<char[]>(blockSize);
    for (;;) {
        const ssize_t count = ::read(descriptor, block.get(), blockSize);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            failWithErrno(errno, path);
        if (count == 0)
            break;
        hash.update(block.get(), static_cast<std::size_t>(count));
    }
    return QString::fromStdString(hash.hexDigest());
}

// Our own files (log, checksum list) are never written through a link. Each call writes its bytes whole or
// not at all: on any failure the file is cut back to where it was, so it never ends in a partial line.
// Written (even unflushed) bytes survive the process being killed; only a durable append survives power loss.
void appendWhole(const QString &path, const QByteArray &bytes, AppendMode mode)
{
    const QByteArray native = QFile::encodeName(path);
    const int descriptor = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
        failWithErrno(errno, path);
    struct stat before {};
    int error = ::fstat(descriptor, &before) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(before.st_mode))
        error = EINVAL;
    for (qsizetype done = 0; error == 0 && done < bytes.size();) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        error = written < 0 ? errno : written == 0 ? ENOSPC : 0;
        done += std::max<ssize_t>(written, 0);
    }
    if (error == 0 && mode == AppendMode::durable && ::fsync(descriptor) != 0)
        error = errno;
    if (error != 0 && S_ISREG(before.st_mode))
        (void)::ftruncate(descriptor, before.st_size);
    ::close(descriptor);
    if (error != 0)
        failWithErrno(error, path);
    if (before.st_size == 0 && mode == AppendMode::durable)
        syncFolderOf(path);
}

// Sets the modification time to the millisecond, never through a link.
void setModifiedTime(const QString &path, const QDateTime &time)
{
    const qint64 msecs = time.toMSecsSinceEpoch();
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>((msecs - seconds * 1000) * 1000000)}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        failWithErrno(errno, path);
}

void makeFolders(const QString &path)
{
    std::error_code error;
    fs::create_directories(toNative(path), error);
    if (error)
        fail(error, path);
}

// Nothing there, or a folder there, is not a failure.
void removeFile(const QString &path)
{
    const fs::path native = toNative(path);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(native, error);
    if (!fs::exists(status) || fs::is_directory(status))
        return;
    if (!fs::remove(native, error) && error)
        fail(error, path);
}

// Reads what is at a path without following a link.
PathEntry entryOf(const QString &path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(toNative(path), error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        fail(error, path);
    if (!fs::exists(status))
        return PathEntry::none;
    return fs::is_regular_file(status) ? PathEntry::regularFile : PathEntry::other;
}

NameChain chainOf(const QString &path)
{
    NameChain chain;
    QString candidate = path;
    for (quint64 counter = 1;; ++counter) {
        struct stat info {};
        if (::lstat(QFile::encodeName(candidate).constData(), &info) != 0) {
            const int error = errno;
            if (error != ENOENT && error != ENOTDIR)
                chain.failure = FileSystemError(errnoText(error), candidate, error);
            else
                chain.freePath = candidate;
            return chain;
        }
        const bool regular = S_ISREG(info.st_mode);
        chain.taken.push_back({.path = candidate,
                               .entry = regular ? PathEntry::regularFile : PathEntry::other,
                               .size = regular ? static_cast<qint64>(info.st_size) : 0,
                               .modifiedSecs = regular ? static_cast<qint64>(info.st_mtim.tv_sec) : 0});
        candidate = freeNameCandidate(path, counter);
    }
}

constexpr const char *kLockFileName = ".lock";

// Opens the staging folder itself, refusing a link in its place.
int openStagingFolder(const QString &stagingFolder)
{
    const QString destination = QFileInfo(stagingFolder).path();
    std::error_code made;
    fs::create_directories(toNative(destination), made);
    if (made)
        fail(made, destination);
    const QByteArray native = QFile::encodeName(stagingFolder);
    if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
        failWithErrno(errno, stagingFolder);
    const int folder = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        failWithErrno(errno == ELOOP ? ENOTDIR : errno, stagingFolder);
    return folder;
}

std::optional<int> lockStagingFolder(const QString &stagingFolder)
{
    const int folder = openStagingFolder(stagingFolder);
    const QString lockPath = stagingFolder + u'/' + QString::fromLatin1(kLockFileName);
    for (;;) {
        const int lock = ::openat(folder, kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (lock < 0) {
            const int error = errno;
            ::close(folder);
            failWithErrno(error, lockPath);
        }
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(lock);
            ::close(folder);
            if (error == EWOULDBLOCK)
                return std::nullopt;
            failWithErrno(error, lockPath);
        }
        // The run before may have removed the file between our open and our lock: then the lock is on a
        // file nobody else will see, and a new one must be taken.
        struct stat held {};
        struct stat named {};
        if (::fstat(lock, &held) == 0 && ::fstatat(folder, kLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            ::close(folder);
            return lock;
        }
        ::close(lock);
    }
}

} // namespace

LocalFileSystem::LocalFileSystem(QThreadPool *pool)
    : m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

QCoro::Task<PathEntry> LocalFileSystem::entryAt(QString path) const
{
    return onPool(m_pool, [path] { return entryOf(path); });
}

QCoro::Task<std::vector<NameChain>> LocalFileSystem::nameChains(std::vector<QString> paths) const
{
    return onPool(m_pool, [paths = std::move(paths)] {
        std::vector<NameChain> chains;
        chains.reserve(paths.size());
        for (const QString &path : paths)
            chains.push_back(chainOf(path));
        return chains;
    });
}

QCoro::Task<std::optional<int>> LocalFileSystem::lockStaging(QString stagingFolder) const
{
    return onPool(m_pool, [stagingFolder] { return lockStagingFolder(stagingFolder); });
}

QCoro::Task<> LocalFileSystem::removeStaleStagingFiles(QString stagingFolder) const
{
    return onPool(m_pool, [stagingFolder] {
        std::error_code error;
        for (const fs::directory_entry &entry : fs::directory_iterator(toNative(stagingFolder), error)) {
            std::error_code ignored;
            if (entry.path().filename() != kLockFileName && !entry.is_directory(ignored))
                fs::remove(entry.path(), ignored);
        }
        return Done{};
    });
}

QCoro::Task<> LocalFileSystem::unlockStaging(int lock, QString stagingFolder) const
{
    return onPool(m_pool, [lock, stagingFolder] {
        // Removed while still held, so no later run can lock a file this run is about to drop.
        const QByteArray folder = QFile::encodeName(stagingFolder);
        ::unlink((folder + '/' + kLockFileName).constData());
        ::rmdir(folder.constData()); // only when empty
        ::close(lock);
        return Done{};
    });
}

QCoro::Task<qint64> LocalFileSystem::length(QString path) const
{
    return onPool(m_pool, [path] {
        std::error_code error;
        const auto size = fs::file_size(toNative(path), error);
        if (error)
            fail(error, path);
        return static_cast<qint64>(size);
    });
}

QCoro::Task<QString> LocalFileSystem::sha256(QString path) const
{
    return onPool(m_pool, [path] { return hashFile(path); });
}

QCoro::Task<> LocalFileSystem::rename(QString from, QString to) const
{
    return onPool(m_pool, [from, to] {
        moveWithoutReplacing(from, to);
        return Done{};
    });
}

QCoro::Task<Placement> LocalFileSystem::placeStagingCopy(PlacementRequest request) const
{
    return onPool(m_pool, [request = std::move(request)] {
        if (hashFile(request.stagingPath) != request.expectedDigest) {
            removeFile(request.stagingPath);
            return Placement{};
        }
        if (request.modified)
            setModifiedTime(request.stagingPath, *request.modified);
        makeFolders(QFileInfo(request.targetPath).path());
        const NameChain chain = chainOf(request.targetPath);
        if (chain.failure)
            throw *chain.failure;
        // An existing file is only read, and hashed only when its length agrees.
        for (const TakenName &taken : chain.taken) {
            if (taken.entry == PathEntry::regularFile && taken.size == request.length
                && hashFile(taken.path) == request.expectedDigest) {
                removeFile(request.stagingPath);
                return Placement{.outcome = Placement::Outcome::alreadyPresent, .path = taken.path};
            }
        }
        moveWithoutReplacing(request.stagingPath, chain.freePath);
        return Placement{.outcome = Placement::Outcome::placed, .path = chain.freePath};
    });
}

QCoro::Task<> LocalFileSystem::deleteFile(QString path) const
{
    return onPool(m_pool, [path] {
        removeFile(path);
        return Done{};
    });
}

QCoro::Task<> LocalFileSystem::createDirectory(QString path) const
{
    return onPool(m_pool, [path] {
        makeFolders(path);
        return Done{};
    });
}

QCoro::Task<> LocalFileSystem::appendLine(QString path, QString line) const
{
    return appendBytes(std::move(path), line.toUtf8() + QByteArrayLiteral("\r\n"), AppendMode::durable);
}

QCoro::Task<> LocalFileSystem::appendBytes(QString path, QByteArray bytes, AppendMode mode) const
{
    return onPool(m_pool, [path, bytes, mode] {
        appendWhole(path, bytes, mode);
        return Done{};
    });
}

QCoro::Task<> LocalFileSystem::syncToDisk(QStringList paths) const
{
    return onPool(m_pool, [paths] {
        QStringList folders;
        for (const QString &path : paths) {
            const QByteArray native = QFile::encodeName(path);
            const int descriptor = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            if (descriptor < 0)
                throw FileSystemError(errnoText(errno), path);
            const int result = ::fsync(descriptor);
            const int error = errno;
            ::close(descriptor);
            if (result != 0)
                throw FileSystemError(errnoText(error), path);
            const QString folder = QFileInfo(path).path();
            if (!folders.contains(folder)) {
                folders.append(folder);
                syncFolderOf(path);
            }
        }
        return Done{};
    });
}

QCoro::Task<> LocalFileSystem::deleteDirectoryIfEmpty(QString path) const
{
    return onPool(m_pool, [path] {
        const fs::path native = toNative(path);
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(native, error)))
            return Done{};
        if (fs::directory_iterator(native, error) != fs::directory_iterator())
            return Done{};
        if (error)
            fail(error, path);
        // Only an empty folder can be removed this way; a race with a new entry leaves it in place.
        if (::rmdir(native.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT)
            throw FileSystemError(errnoText(errno), path);
        return Done{};
    });
}

QCoro::Task<std::optional<qint64>> LocalFileSystem::freeBytes(QString path) const
{
    return onPool(m_pool, [path]() -> std::optional<qint64> {
        fs::path native = toNative(path);
        struct statvfs info {};
        // A network folder can take its time to answer: this runs off the UI thread for that reason.
        while (::statvfs(native.c_str(), &info) != 0) {
            if (errno != ENOENT || !native.has_relative_path())
                return std::nullopt;
            native = native.parent_path();
        }
        return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    });
}

} // namespace tarvane::app
