#include "app/services/heic_converter.h"

#include "app/services/heic_decoder.h"
#include "app/services/jpeg_encoder.h"
#include "app/services/pool_call.h"
#include "protocol/sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <optional>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

using Cancelled = std::shared_ptr<std::atomic_bool>;

// A JPG written under a temporary name beside its final one, or why there is none.
struct StagedJpg {
    JpgCopy::Outcome outcome = JpgCopy::Outcome::failed; // written: the temporary file is complete and durable
    QString temporaryPath{};
    QString sha256{};
    qint64 size = 0;
    QString problem{};
};

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    int get() const { return m_descriptor; }
    // Closing can report a write the disk did not keep.
    int close() { return ::close(std::exchange(m_descriptor, -1)); }

private:
    int m_descriptor;
};

// The whole HEIC and its modification time, read without following a link.
QByteArray readHeic(const QString &path, timespec &modified)
{
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0)
        throw ConversionError(u"the HEIC cannot be read: %1"_s.arg(systemMessage(errno)).toStdString());
    modified = status.st_mtim;
    QByteArray bytes(qsizetype(status.st_size), '\0');
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t count = ::read(file.get(), bytes.data() + done, std::size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw ConversionError(u"the HEIC cannot be read: %1"_s.arg(count < 0 ? systemMessage(errno) : u"it ended early"_s)
                                      .toStdString());
        done += count;
    }
    return bytes;
}

QString sha256Of(const QByteArray &bytes)
{
    protocol::Sha256 hash;
    hash.update(bytes.constData(), std::size_t(bytes.size()));
    return QString::fromStdString(hash.hexDigest());
}

// A new file beside `finalPath` that nothing else has: hidden, never a link followed, never an existing file.
QString createTemporary(const QString &finalPath, int &descriptor)
{
    const QFileInfo target(finalPath);
    for (;;) {
        const QString path = target.path() + u"/."_s + target.fileName() + u'.'
                           + QString::number(QRandomGenerator::global()->generate(), 16) + u".tarvane-part"_s;
        descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor >= 0)
            return path;
        if (errno != EEXIST)
            throw FileSystemError(systemMessage(errno), path);
    }
}

// Writes, stamps, flushes and closes; any failure removes the partial file.
void writeDurably(const QString &path, Descriptor &file, const QByteArray &bytes, const timespec &modified)
{
    auto failed = [&](int error) {
        ::unlink(QFile::encodeName(path).constData());
        return FileSystemError(systemMessage(error), path);
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t count = ::write(file.get(), bytes.constData() + done, std::size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw failed(errno);
        done += count;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    if (::futimens(file.get(), times) != 0 || ::fsync(file.get()) != 0 || file.close() != 0)
        throw failed(errno);
}

StagedJpg stageJpg(const QString &heicPath, const QString &jpgPath, const Cancelled &cancelled)
{
    if (*cancelled)
        return {.outcome = JpgCopy::Outcome::cancelled};
    try {
        timespec modified{};
        const QByteArray heic = readHeic(heicPath, modified);
        const DecodedPhoto photo = decodeHeic(heic);
        if (*cancelled)
            return {.outcome = JpgCopy::Outcome::cancelled};
        const QByteArray jpg = encodeJpeg(photo, HeicConverter::kQuality);
        int descriptor = -1;
        const QString temporary = createTemporary(jpgPath, descriptor);
        Descriptor file(descriptor);
        writeDurably(temporary, file, jpg, modified);
        if (*cancelled) {
            ::unlink(QFile::encodeName(temporary).constData());
            return {.outcome = JpgCopy::Outcome::cancelled};
        }
        return {.outcome = JpgCopy::Outcome::written, .temporaryPath = temporary, .sha256 = sha256Of(jpg), .size = jpg.size()};
    } catch (const ConversionError &error) {
        return {.problem = QString::fromStdString(error.what())};
    } catch (const FileSystemError &error) {
        return {.problem = u"the JPG cannot be written: %1"_s.arg(error.text())};
    } catch (const std::bad_alloc &) {
        return {.problem = u"the picture is too large to convert in the memory available"_s};
    }
}

} // namespace

HeicConverter::HeicConverter(const LocalFileSystem &fileSystem, QThreadPool *pool)
    : m_fileSystem(fileSystem)
    , m_naming(fileSystem)
    , m_pool(pool)
{
}

QString HeicConverter::jpgPathFor(const QString &heicPath)
{
    const qsizetype nameStart = heicPath.lastIndexOf(u'/') + 1;
    const qsizetype dot = heicPath.lastIndexOf(u'.');
    return (dot > nameStart ? heicPath.left(dot) : heicPath) + u".JPG"_s;
}

void HeicConverter::cancel()
{
    *m_cancelled = true;
}

QCoro::Task<JpgCopy> HeicConverter::convert(QString heicPath)
{
    QString target = jpgPathFor(heicPath);
    const Cancelled cancelled = m_cancelled;
    auto staging = onPool(m_pool, [heicPath, target, cancelled] { return stageJpg(heicPath, target, cancelled); });
    const StagedJpg staged = co_await std::move(staging);
    if (staged.outcome != JpgCopy::Outcome::written)
        co_return JpgCopy({.outcome = staged.outcome, .problem = staged.problem});

    // The file system outlives every conversion; `this` is not used after a wait.
    const LocalFileSystem &fileSystem = m_fileSystem;
    const NamingService naming = m_naming;
    std::optional<FileSystemError> failure;
    try {
        for (;;) {
            if (*cancelled) {
                co_await fileSystem.deleteFile(staged.temporaryPath);
                co_return JpgCopy({.outcome = JpgCopy::Outcome::cancelled});
            }
            const PathEntry existing = co_await fileSystem.entryAt(target);
            if (existing != PathEntry::none) {
                // A JPG this program made from the same picture before: keep it, write nothing. Anything else at
                // the name (a link, a folder, another file) is another thing's.
                if (existing == PathEntry::regularFile && co_await fileSystem.length(target) == staged.size
                    && co_await fileSystem.sha256(target) == staged.sha256) {
                    co_await fileSystem.deleteFile(staged.temporaryPath);
                    co_return JpgCopy({.outcome = JpgCopy::Outcome::alreadyPresent, .path = target, .sha256 = staged.sha256});
                }
                target = co_await naming.nextFreeName(target);
            }
            std::optional<FileSystemError> renameFailure;
            try {
                co_await fileSystem.rename(staged.temporaryPath, target);
            } catch (const FileSystemError &error) {
                renameFailure = error;
            }
            if (!renameFailure)
                break;
            // Another file took the name in the meantime: look again. Any other failure ends the conversion.
            if (co_await fileSystem.entryAt(target) == PathEntry::none)
                throw *renameFailure;
        }
        const QStringList placed{target};
        co_await fileSystem.syncToDisk(placed);
    } catch (const FileSystemError &error) {
        failure = error;
    }
    if (failure) {
        const QString problem = u"the JPG cannot be placed: %1"_s.arg(failure->text());
        co_await fileSystem.deleteFile(staged.temporaryPath);
        co_return JpgCopy({.outcome = JpgCopy::Outcome::failed, .problem = problem});
    }
    co_return JpgCopy({.outcome = JpgCopy::Outcome::written, .path = target, .sha256 = staged.sha256});
}

} // namespace tarvane::app
