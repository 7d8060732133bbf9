#include "app/services/file_system.h"

#include "protocol/sha256.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <coroutine>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

#include <fcntl.h>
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
    throw FileSystemError(systemText(error), path);
}

// Worker results come back as values: the error is rethrown on the awaiting thread, not in the pool.
template<typename T>
using Outcome = std::variant<T, FileSystemError>;

// The value of an operation that has no result of its own.
struct Done {
};

template<typename T>
Outcome<T> runCatching(const std::function<T()> &work)
{
    try {
        return work();
    } catch (const FileSystemError &error) {
        return error;
    } catch (const std::exception &error) {
        return FileSystemError(QString::fromUtf8(error.what()), QString());
    }
}

// Runs work on the pool, then resumes the awaiting coroutine on its own thread through one queued call.
// A future watcher posts several events per result; for small files that cross-thread traffic cost more
// than the disk work itself.
template<typename T>
class PoolCall
{
public:
    PoolCall(QThreadPool *pool, std::function<T()> work)
        : m_pool(pool)
        , m_work(std::move(work))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        QObject *awaitingThread = QAbstractEventDispatcher::instance();
        m_pool->start([this, awaiting, awaitingThread] {
            m_outcome.emplace(runCatching(m_work));
            QMetaObject::invokeMethod(awaitingThread, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        });
    }

    T await_resume()
    {
        if (auto *error = std::get_if<FileSystemError>(&*m_outcome))
            throw *error;
        return std::get<T>(std::move(*m_outcome));
    }

private:
    QThreadPool *m_pool;
    std::function<T()> m_work;
    std::optional<Outcome<T>> m_outcome;
};

// The awaiter is a named local: g++ 12 destroys temporaries inside a co_await expression twice.
template<typename T>
QCoro::Task<T> runOnPool(QThreadPool *pool, std::function<T()> work)
{
    PoolCall<T> call(pool, std::move(work));
    co_return co_await call;
}

QCoro::Task<> runDoneOnPool(QThreadPool *pool, std::function<Done()> work)
{
    PoolCall<Done> call(pool, std::move(work));
    co_await call;
}

// Deliberately not a coroutine: closures are built and handed over outside of any co_await (see above).
template<typename Work>
auto onPool(QThreadPool *pool, Work work)
{
    using T = std::invoke_result_t<Work>;
    if constexpr (std::is_same_v<T, Done>)
        return runDoneOnPool(pool, std::function<Done()>(std::move(work)));
    else
        return runOnPool<T>(pool, std::function<T()>(std::move(work)));
}

bool isRegularFile(const QString &path)
{
    std::error_code error;
    const fs::file_status status = fs::status(toNative(path), error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        fail(error, path);
    return fs::is_regular_file(status);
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
    throw FileSystemError(errnoText(error), error == ENOENT && !QFile::exists(from) ? from : to);
}

void syncDescriptor(int descriptor, const QString &path)
{
    if (::fsync(descriptor) != 0)
        throw FileSystemError(errnoText(errno), path);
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

QString hashFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(file.errorString(), path);
    protocol::Sha256 hash;
    // Sized to the file so a small photo does not map and fault in a whole block; left unfilled (it is read into).
    const qint64 blockSize = std::clamp<qint64>(file.size(), 1, kHashBlockSize);
    const auto block = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(blockSize));
    for (;;) {
        const qint64 count = file.read(block.get(), blockSize);
        if (count < 0)
            throw FileSystemError(file.errorString(), path);
        if (count == 0)
            break;
        hash.update(block.get(), static_cast<std::size_t>(count));
    }
    return QString::fromStdString(hash.hexDigest());
}

void appendDurably(const QString &path, const QByteArray &bytes)
{
    const bool created = !QFile::exists(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw FileSystemError(file.errorString(), path);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw FileSystemError(file.errorString(), path);
    syncDescriptor(file.handle(), path);
    if (created)
        syncFolderOf(path);
}

} // namespace

LocalFileSystem::LocalFileSystem(QThreadPool *pool)
    : m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

QCoro::Task<bool> LocalFileSystem::exists(QString path) const
{
    return onPool(m_pool, [path] { return isRegularFile(path); });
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

QCoro::Task<> LocalFileSystem::deleteFile(QString path) const
{
    return onPool(m_pool, [path] {
        const fs::path native = toNative(path);
        std::error_code error;
        const fs::file_status status = fs::symlink_status(native, error);
        if (!fs::exists(status) || fs::is_directory(status))
            return Done{};
        if (!fs::remove(native, error) && error)
            fail(error, path);
        return Done{};
    });
}

QCoro::Task<> LocalFileSystem::createDirectory(QString path) const
{
    return onPool(m_pool, [path] {
        std::error_code error;
        fs::create_directories(toNative(path), error);
        if (error)
            fail(error, path);
        return Done{};
    });
}

QCoro::Task<> LocalFileSystem::appendLine(QString path, QString line) const
{
    return appendBytes(std::move(path), line.toUtf8() + QByteArrayLiteral("\r\n"));
}

QCoro::Task<> LocalFileSystem::appendBytes(QString path, QByteArray bytes) const
{
    return onPool(m_pool, [path, bytes] {
        appendDurably(path, bytes);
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

} // namespace tarvane::app
