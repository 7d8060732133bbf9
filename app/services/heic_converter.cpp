/*
 * Makes a JPG beside a HEIC that is already at the destination. convert() reads the HEIC, has
 * encode() decode and re-encode it on the pool, writes the result under a staging name and asks
 * the destination to place it, passing on the digest the write returned. A FileSystemError from
 * reading, writing or placing becomes a failed JpgCopy. The cancel flag is shared with the worker
 * and tested between steps.
 */
#include "app/services/heic_converter.h"

#include "app/services/destination/destination.h"
#include "app/services/heic_decoder.h"
#include "app/services/jpeg_encoder.h"
#include "app/services/pool_call.h"

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

using Cancelled = std::shared_ptr<std::atomic_bool>;

// The JPG's bytes, or why there are none.
struct Encoded {
    // encode() sets one of these three fields and leaves the others at their defaults, so
    // convert() tests cancelled, then problem, before it uses jpg.
    QByteArray jpg{};
    QString problem{};
    bool cancelled = false;
};

Encoded encode(const QByteArray &heic, const Cancelled &cancelled)
{
    if (*cancelled)
        return {.cancelled = true};
    try {
        const DecodedPhoto photo = decodeHeic(heic);
        // Decoding cannot be interrupted from here, so a cancel that came during it takes effect
        // before the encoding starts.
        if (*cancelled)
            return {.cancelled = true};
        return {.jpg = encodeJpeg(photo, HeicConverter::kQuality)};
    } catch (const ConversionError &error) {
        return {.problem = QString::fromStdString(error.what())};
    } catch (const std::bad_alloc &) {
        return {.problem = u"the picture is too large to convert in the memory available"_s};
    }
}

JpgCopy failed(QString problem)
{
    return JpgCopy({.outcome = JpgCopy::Outcome::failed, .problem = std::move(problem)});
}

JpgCopy cancelledCopy()
{
    return JpgCopy({.outcome = JpgCopy::Outcome::cancelled});
}

} // namespace

HeicConverter::HeicConverter(Destination &destination, QThreadPool *pool)
    : m_destination(destination)
    , m_pool(pool)
{
}

QString HeicConverter::jpgNameFor(const QString &heicName)
{
    const qsizetype dot = heicName.lastIndexOf(u'.');
    // A dot at index 0 starts no extension: ".heic" gives ".heic.JPG", while "a.b.heic" gives
    // "a.b.JPG".
    return (dot > 0 ? heicName.left(dot) : heicName) + u".JPG"_s;
}

void HeicConverter::cancel()
{
    *m_cancelled = true;
}

QCoro::Task<JpgCopy> HeicConverter::convert(FileTarget heic)
{
    // The destination and the pool outlive every conversion; `this` is not used after a wait.
    Destination &destination = m_destination;
    QThreadPool *pool = m_pool;
    // This copy of the shared pointer keeps the flag alive across the waits, even if the converter
    // is gone.
    const Cancelled cancelled = m_cancelled;
    if (*cancelled)
        co_return cancelledCopy();
    // Earlier versions wrote a JPG under way beside its HEIC; one killed there left it, and this run removes it.
    if (m_cleanedFolders.insert(heic.folder).second) {
        // The folder is entered in the set before this wait, so another conversion there meanwhile
        // neither repeats the removal nor waits for it.
        QCoro::Task<> cleaning = destination.removeOldConversionLeftovers(heic.folder);
        co_await std::move(cleaning);
    }

    std::optional<FileContent> content;
    std::optional<QString> problem;
    try {
        QCoro::Task<FileContent> reading = destination.readFile(heic);
        content = co_await std::move(reading);
    } catch (const FileSystemError &error) {
        // systemMessage() leaves the path out; the write and place failures below use text(),
        // which includes it.
        problem = u"the HEIC cannot be read: %1"_s.arg(error.systemMessage());
    }
    if (problem)
        co_return failed(*problem);

    const QByteArray heicBytes = content->bytes;
    auto encoding = onPool(pool, [heicBytes, cancelled] { return std::make_shared<Encoded>(encode(heicBytes, cancelled)); });
    const std::shared_ptr<Encoded> encoded = co_await std::move(encoding);
    // The flag is read again because a cancel may arrive after the last test in encode().
    if (encoded->cancelled || *cancelled)
        co_return cancelledCopy();
    if (!encoded->problem.isEmpty())
        co_return failed(encoded->problem);

    const QString stagingName = destination.newStagingName(u"jpg"_s);
    QString digest;
    try {
        QCoro::Task<QString> writing = destination.writeStagingFile(stagingName, encoded->jpg);
        digest = co_await std::move(writing);
    } catch (const FileSystemError &error) {
        problem = u"the JPG cannot be written: %1"_s.arg(error.text());
    }
    if (problem)
        co_return failed(*problem);
    if (*cancelled) {
        co_await destination.discardStaged(stagingName);
        co_return cancelledCopy();
    }

    const FileTarget jpg{.folder = heic.folder, .name = jpgNameFor(heic.name)};
    std::optional<Placement> placement;
    try {
        PlacementRequest request{.stagingName = stagingName,
                                 .expectedDigest = digest,
                                 .length = encoded->jpg.size(),
                                 .modified = content->modified,
                                 .target = jpg};
        QCoro::Task<Placement> placing = destination.place(std::move(request));
        placement = co_await std::move(placing);
    } catch (const FileSystemError &error) {
        problem = u"the JPG cannot be placed: %1"_s.arg(error.text());
    }
    // C++ forbids co_await inside a catch handler, so the staged JPG is discarded here, after the
    // handler has stored the problem.
    if (problem) {
        co_await destination.discardStaged(stagingName);
        co_return failed(*problem);
    }
    if (placement->outcome == Placement::Outcome::differs)
        co_return failed(u"the JPG on disk differs from what was written"_s);
    // The name comes from the placement, since it can differ from the one asked for. A cancel
    // during placing is not tested any more: the JPG is reported as it was placed.
    const FileTarget placed{.folder = jpg.folder, .name = placement->name};
    co_return JpgCopy({.outcome = placement->outcome == Placement::Outcome::alreadyPresent ? JpgCopy::Outcome::alreadyPresent
                                                                                        : JpgCopy::Outcome::written,
                       .path = destination.pathOf(placed),
                       .relativePath = relativePath(placed),
                       .sha256 = digest});
}

} // namespace tarvane::app
