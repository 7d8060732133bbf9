#include "app/services/destination/folder_relation.h"

#include "app/services/destination/file_system_kind.h"
#include "app/services/destination/system_failure.h"
#include "app/services/destination/unique_fd.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

QStringList partsOf(const QString &path)
{
    return QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
}

bool startsWith(const QStringList &inner, const QStringList &outer, Qt::CaseSensitivity cs)
{
    if (inner.size() < outer.size())
        return false;
    for (qsizetype i = 0; i < outer.size(); ++i) {
        if (inner.at(i).compare(outer.at(i), cs) != 0)
            return false;
    }
    return true;
}

struct Resolved {
    QString existing{};    // the longest part of the path that exists, its links resolved
    QStringList rest{};    // the parts below it, not made yet
};

Resolved resolve(const QString &path)
{
    QStringList parts = partsOf(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    QStringList rest;
    for (;;) {
        const QString candidate = u'/' + parts.join(u'/');
        char buffer[PATH_MAX];
        if (::realpath(native(candidate).constData(), buffer)) {
            return {QFile::decodeName(QByteArray(buffer)), rest};
        }
        if (parts.isEmpty())
            return {u"/"_s, rest};
        rest.prepend(parts.takeLast());
    }
}

// A name never looked up before: FUSE keeps what it looked up, found or not, for a while, per spelling, so a name
// used twice could be answered from the first look.
QString freshName(const QString &probeName)
{
    static std::atomic<quint64> count{0};
    return probeName + u'-' + QString::number(++count);
}

// Whether a file made in one folder is seen through the other path: then they are one folder.
bool seenThrough(const QString &folder, const QString &other, const QString &givenName)
{
    const QString probeName = freshName(givenName);
    const QByteArray made = native(QDir(folder).filePath(probeName));
    UniqueFd probe(::open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!probe)
        return false;
    probe.reset();
    struct stat info {};
    const bool seen = ::lstat(native(QDir(other).filePath(probeName)).constData(), &info) == 0;
    ::unlink(made.constData());
    return seen;
}

// Whether the file system holding the folder takes "NAME" for "name": probed where a probe may be written, else
// guessed from its kind (FAT, exFAT and FUSE drives mostly ignore case; a wrong guess only refuses a backup).
bool ignoresCase(const QString &folder, const std::optional<QString> &probeName)
{
    if (probeName) {
        const QString fresh = freshName(*probeName);
        const QByteArray made = native(QDir(folder).filePath(fresh.toLower()));
        UniqueFd probe(::open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (probe) {
            probe.reset();
            struct stat info {};
            const bool folds = ::lstat(native(QDir(folder).filePath(fresh.toUpper())).constData(), &info) == 0;
            ::unlink(made.constData());
            return folds;
        }
    }
    const UniqueFd opened(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const FileSystemKind kind = opened ? fileSystemKindOf(opened.get()) : FileSystemKind::local;
    return kind == FileSystemKind::fat || kind == FileSystemKind::fuse;
}

// Probed only inside the folder itself: above it nothing is ever written.
Qt::CaseSensitivity caseRuleOf(const Resolved &folder, const std::optional<QString> &probeName)
{
    const bool folds = ignoresCase(folder.existing, folder.rest.isEmpty() ? probeName : std::nullopt);
    return folds ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

FolderRelation compare(const QStringList &first, const QStringList &second, Qt::CaseSensitivity cs)
{
    const bool firstInSecond = startsWith(first, second, cs);
    const bool secondInFirst = startsWith(second, first, cs);
    if (firstInSecond && secondInFirst)
        return FolderRelation::same;
    if (firstInSecond)
        return FolderRelation::firstInsideSecond;
    if (secondInFirst)
        return FolderRelation::secondInsideFirst;
    return FolderRelation::unrelated;
}

} // namespace

std::optional<FolderPlace> placeIn(const std::vector<MountEntry> &mounts, const QString &resolvedPath)
{
    const QStringList path = partsOf(resolvedPath);
    const MountEntry *best = nullptr;
    qsizetype bestDepth = -1;
    for (const MountEntry &mount : mounts) {
        const QStringList point = partsOf(mount.mountPoint);
        if (point.size() >= bestDepth && startsWith(path, point, Qt::CaseSensitive)) {
            best = &mount;
            bestDepth = point.size();
        }
    }
    if (!best)
        return std::nullopt;
    return FolderPlace{.device = best->device, .parts = partsOf(best->root) + path.mid(bestDepth)};
}

FolderRelation relationOf(const QString &first, const QString &second, const std::optional<QString> &probeName)
{
    const Resolved a = resolve(first);
    const Resolved b = resolve(second);
    if (a.rest.isEmpty() && b.rest.isEmpty()) {
        struct stat one {};
        struct stat two {};
        const bool bothThere = ::stat(native(a.existing).constData(), &one) == 0 && ::stat(native(b.existing).constData(), &two) == 0;
        // FUSE gives each spelling its own inode: equal numbers are one folder, different ones may still be.
        if (bothThere && one.st_dev == two.st_dev && one.st_ino == two.st_ino)
            return FolderRelation::same;
        if (bothThere && probeName && seenThrough(a.existing, b.existing, *probeName))
            return FolderRelation::same;
    }

    const std::vector<MountEntry> mounts = readMountTable();
    const std::optional<FolderPlace> placeA = placeIn(mounts, a.existing);
    const std::optional<FolderPlace> placeB = placeIn(mounts, b.existing);
    if (placeA && placeB) {
        if (placeA->device != placeB->device)
            return FolderRelation::unrelated;
        const Qt::CaseSensitivity cs = caseRuleOf(a, probeName);
        return compare(placeA->parts + a.rest, placeB->parts + b.rest, cs);
    }
    // No mount table: the resolved paths alone.
    const Qt::CaseSensitivity cs = caseRuleOf(a, probeName);
    return compare(partsOf(a.existing) + a.rest, partsOf(b.existing) + b.rest, cs);
}

} // namespace tarvane::app
