#include "app/services/destination/run_lock.h"

#include "app/services/destination/folder_files.h"
#include "app/services/destination/system_failure.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <chrono>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

constexpr const char *kHeader = "tarvane run lock 1";
// A lock file without a whole owner in it is the moment between its creation and its first write, or what a run
// killed in that moment left: only one that old is taken over.
constexpr int kUnwrittenGraceSeconds = 10;
constexpr qsizetype kMostLockBytes = 4096;

QByteArray firstLineOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(256).trimmed();
}

// The 22nd field of /proc/PID/stat, after the command name in parentheses (which may hold spaces and parentheses).
QByteArray processStartOf(qint64 pid)
{
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray(); // field 3 is the first after the name
}

QByteArray hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QByteArray(name);
}

QByteArray readAllFrom(int fd)
{
    QByteArray bytes;
    char buffer[1024];
    for (;;) {
        const ssize_t count = ::pread(fd, buffer, sizeof buffer, bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || bytes.size() + count > kMostLockBytes)
            break;
        bytes.append(buffer, count);
    }
    return bytes;
}

bool writeAllTo(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t count = ::pwrite(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done), done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

bool recentlyMade(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return true;
    return std::time(nullptr) - info.st_mtim.tv_sec < kUnwrittenGraceSeconds;
}

// What the lock file open at fd says of its holder: whether that holder may still be at work.
bool heldByLiveRun(int fd, QByteArray *content)
{
    // Where locks meet (the same spelling, NFS between computers), a live holder keeps its lock on the file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    *content = readAllFrom(fd);
    const std::optional<RunLockOwner> owner = RunLockOwner::parse(*content);
    if (!owner)
        return recentlyMade(fd);
    return owner->running();
}

QByteArray contentAt(int staging, const char *name)
{
    const UniqueFd file(::openat(staging, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return file ? readAllFrom(file.get()) : QByteArray();
}

} // namespace

RunLockOwner RunLockOwner::thisProcess()
{
    static const RunLockOwner owner = [] {
        const qint64 pid = ::getpid();
        return RunLockOwner{.pid = pid,
                            .processStart = processStartOf(pid),
                            .bootId = firstLineOf(u"/proc/sys/kernel/random/boot_id"_s),
                            .host = hostName()};
    }();
    return owner;
}

QByteArray RunLockOwner::text() const
{
    return QByteArray(kHeader) + "\npid " + QByteArray::number(pid) + "\nstart " + processStart + "\nboot " + bootId + "\nhost " + host + "\n";
}

std::optional<RunLockOwner> RunLockOwner::parse(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 6 || lines.at(0) != kHeader || !lines.at(5).isEmpty())
        return std::nullopt;
    const auto valueOf = [&lines](int line, const char *key) -> std::optional<QByteArray> {
        const QByteArray prefix = QByteArray(key) + ' ';
        if (!lines.at(line).startsWith(prefix))
            return std::nullopt;
        return lines.at(line).mid(prefix.size());
    };
    const auto pid = valueOf(1, "pid");
    const auto start = valueOf(2, "start");
    const auto boot = valueOf(3, "boot");
    const auto host = valueOf(4, "host");
    bool number = false;
    const qint64 parsedPid = pid ? pid->toLongLong(&number) : 0;
    if (!number || parsedPid <= 0 || !start || !boot || !host)
        return std::nullopt;
    return RunLockOwner{.pid = parsedPid, .processStart = *start, .bootId = *boot, .host = *host};
}

bool RunLockOwner::running() const
{
    const RunLockOwner self = thisProcess();
    if (host != self.host)
        return true;
    if (bootId != self.bootId)
        return false;
    const QByteArray started = processStartOf(pid);
    return !started.isEmpty() && started == processStart;
}

std::optional<UniqueFd> acquireRunLock(int staging, const QString &stagingPath, const QString &runId)
{
    const QString lockPath = shownPath(stagingPath, QString::fromLatin1(kRunLockFileName));
    const QByteArray mine = RunLockOwner::thisProcess().text();
    const QByteArray aside = native(u".lock-"_s + runId);
    for (int attempt = 0; attempt < 20; ++attempt) {
        UniqueFd lock(::openat(staging, kRunLockFileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (lock) {
            ::flock(lock.get(), LOCK_EX | LOCK_NB);
            if (!writeAllTo(lock.get(), mine) || ::fsync(lock.get()) != 0) {
                const int error = errno;
                ::unlinkat(staging, kRunLockFileName, 0);
                failWith(error == 0 ? ENOSPC : error, lockPath);
            }
            // A run that took what it thought stale between our creation and our write replaced our file: then it
            // holds the folder, not we.
            if (contentAt(staging, kRunLockFileName) != mine)
                return std::nullopt;
            return lock;
        }
        if (errno != EEXIST)
            failWith(errno, lockPath);

        UniqueFd existing(::openat(staging, kRunLockFileName, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!existing) {
            if (errno == ENOENT) // let go since our try: try again
                continue;
            failWith(errno, lockPath);
        }
        QByteArray stale;
        if (heldByLiveRun(existing.get(), &stale))
            return std::nullopt;
        existing.reset();
        // Taken over by moving it aside under this run's own name first: only the file judged stale is removed,
        // never one another run has made at that name in the meantime.
        if (::renameat(staging, kRunLockFileName, staging, aside.constData()) != 0) {
            if (errno == ENOENT)
                continue;
            failWith(errno, lockPath);
        }
        if (contentAt(staging, aside.constData()) == stale) {
            ::unlinkat(staging, aside.constData(), 0);
            continue;
        }
        // It was a live run's, made after our look: give it back.
        ::renameat(staging, aside.constData(), staging, kRunLockFileName);
        return std::nullopt;
    }
    return std::nullopt;
}

bool runLockHeld(int staging)
{
    const UniqueFd existing(::openat(staging, kRunLockFileName, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!existing)
        return false;
    QByteArray content;
    const bool held = heldByLiveRun(existing.get(), &content);
    ::flock(existing.get(), LOCK_UN);
    return held;
}

void releaseRunLock(int staging, UniqueFd &lock)
{
    if (!lock)
        return;
    ::unlinkat(staging, kRunLockFileName, 0);
    lock.reset();
}

} // namespace tarvane::app
