#include "app/services/preview_cache.h"

#include "app/services/local_picture.h"
#include "app/services/pool_call.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace tarvane::app {

namespace {

QImage decoded(const DevicePreview &preview)
{
    QImage image = QImage::fromData(preview.picture(), preview.format().constData());
    if (image.isNull())
        return image;
    // Fits the picture in the square without distorting it: 640 by 480 becomes 320 by 240.
    if (image.width() > PreviewCache::kMaxSide || image.height() > PreviewCache::kMaxSide)
        image = image.scaled(PreviewCache::kMaxSide, PreviewCache::kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The format the screen paints without converting.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

PreviewCache::PreviewCache(QThreadPool *pool, qint64 maxBytes, QObject *parent)
    : QObject(parent), m_pool(pool), m_maxBytes(maxBytes), m_localPool(std::make_unique<QThreadPool>())
{
    // Its own few threads: decoding a photo must not wait behind, nor hold up, the rest of the program's work.
    m_localPool->setMaxThreadCount(kLocalAtATime);
    m_localPool->setThreadPriority(QThread::LowPriority);
    // The program ends with the module still in place: a picture being made then must be finished before the
    // toolkit goes, taking the image readers it runs in (a crash at the very end of a run, seen here).
    if (const QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &PreviewCache::finishMaking);
}

void PreviewCache::setUnseen()
{
    m_unseen = true;
}

void PreviewCache::finishMaking()
{
    m_makingEnded = true;
    m_localQueue.clear();
    m_localPool->clear();
    m_localPool->waitForDone();
}

PreviewCache::~PreviewCache() = default;

void PreviewCache::setSource(QString sourceId, Fetch fetch, FetchWhole whole)
{
    m_fetch = std::move(fetch);
    m_fetchWhole = std::move(whole);
    if (sourceId == m_source)
        return;
    m_source = std::move(sourceId);
    ++m_generation;
    m_entries.clear();
    m_shown.clear();
    m_bytesKept = 0;
    m_wanted.clear();
    m_wantedSet.clear();
    m_madeFromCopies.clear();
    m_nextWanted = 0;
    m_copies.clear();
    m_localQueue.clear();
    m_largeWanted.reset();
    m_largeId.clear();
    m_large = {};
}

PreviewCache::State PreviewCache::state(const QString &objectId) const
{
    const auto found = m_entries.constFind(objectId);
    return found == m_entries.constEnd() ? State::unknown : found->state;
}

QImage PreviewCache::picture(const QString &objectId)
{
    const auto found = m_entries.find(objectId);
    if (found == m_entries.end() || found->state != State::picture)
        return {};
    markShown(*found);
    return found->picture;
}

void PreviewCache::markShown(Entry &entry)
{
    // Splicing moves the node without invalidating iterators, so entry.shown stays correct. The
    // entry must hold a picture.
    m_shown.splice(m_shown.begin(), m_shown, entry.shown);
}

void PreviewCache::want(const QStringList &objectIds)
{
    m_wanted = objectIds;
    m_wantedSet = QSet<QString>(objectIds.cbegin(), objectIds.cend());
    m_nextWanted = 0;
    trimIdleCopyPictures();
    // The most wanted ends up first.
    for (auto it = objectIds.crbegin(); it != objectIds.crend(); ++it) {
        if (m_copies.contains(*it))
            queueLocal(*it);
    }
    makeMore();
    askMore();
}

void PreviewCache::placed(const QString &objectId, const QString &path)
{
    if (m_unseen || m_source.isEmpty() || m_copies.contains(objectId) || !hasLocalPicture(path))
        return;
    m_copies.insert(objectId, path);
    queueLocal(objectId);
    makeMore();
}

void PreviewCache::queueLocal(const QString &objectId)
{
    const State known = state(objectId);
    if (known == State::picture || known == State::asked)
        return;
    m_localQueue.remove(objectId);
    m_localQueue.push_front(objectId);
    while (m_localQueue.size() > static_cast<std::size_t>(kLocalBacklog))
        m_localQueue.pop_back();
}

void PreviewCache::makeMore()
{
    if (m_makingEnded)
        return;
    while (m_localUnderWay < kLocalAtATime && !m_localQueue.empty()) {
        const QString objectId = m_localQueue.front();
        m_localQueue.pop_front();
        Entry &entry = m_entries[objectId];
        if (entry.state == State::picture || entry.state == State::asked)
            continue;
        entry.state = State::asked;
        ++m_localUnderWay;
        [[maybe_unused]] auto making = make(objectId, m_copies.value(objectId));
    }
}

QCoro::Task<> PreviewCache::make(QString objectId, QString path)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::uint64_t generation = m_generation;
    QImage image;
    try {
        QCoro::Task<QImage> making = onPool(m_localPool.get(), [path] { return localPicture(path, kMaxSide); });
        image = co_await std::move(making);
    } catch (const std::exception &) {
        // A copy that cannot be read shows a plain tile.
    }
    if (alive.expired())
        co_return;
    --m_localUnderWay;
    if (generation == m_generation) {
        if (image.isNull()) {
            // A copy no picture can be made from: the device's preview is asked for when it is wanted.
            m_copies.remove(objectId);
            m_entries[objectId].state = State::unknown;
            m_nextWanted = 0;
        } else {
            settle(objectId, std::move(image), true);
        }
    }
    makeMore();
    askMore();
}

void PreviewCache::setPaused(bool paused)
{
    m_paused = paused;
    readLarge();
    askMore();
}

void PreviewCache::wantLarge(const QString &objectId, const QString &name, qint64 size, int maxSide)
{
    // One made, or found unavailable, is not made again while it is the last.
    if (m_source.isEmpty() || objectId == m_largeUnderWay || objectId == m_largeId)
        return;
    m_largeWanted = LargeWish{.objectId = objectId, .name = name, .size = size, .maxSide = maxSide};
    readLarge();
}

bool PreviewCache::deviceMayGive(const LargeWish &wish) const
{
    return m_fetchWhole && hasLocalPicture(wish.name) && wish.size > 0 && wish.size <= kMaxWholeBytes;
}

PreviewCache::Large PreviewCache::largeState(const QString &objectId) const
{
    if (objectId == m_largeUnderWay || (m_largeWanted && m_largeWanted->objectId == objectId))
        return Large::reading;
    if (objectId == m_largeId)
        return m_large.isNull() ? Large::unavailable : Large::picture;
    return Large::notAsked;
}

QImage PreviewCache::largePicture(const QString &objectId) const
{
    return objectId == m_largeId ? m_large : QImage();
}

void PreviewCache::readLarge()
{
    if (m_unseen || m_makingEnded || m_largeUnderWay || !m_largeWanted)
        return;
    const QString copy = m_copies.value(m_largeWanted->objectId);
    if (copy.isEmpty() && deviceMayGive(*m_largeWanted) && m_paused)
        return; // the device is the transfer's: read once it is given back
    LargeWish wish = std::move(*m_largeWanted);
    m_largeWanted.reset();
    if (copy.isEmpty() && !deviceMayGive(wish)) {
        m_largeId = wish.objectId;
        m_large = {};
        Q_EMIT largeArrived(m_largeId);
        return;
    }
    m_largeUnderWay = wish.objectId;
    if (copy.isEmpty())
        ++m_underWay; // the device is being read: a transfer waits for it (pauseAndSettle)
    [[maybe_unused]] auto making = makeLarge(std::move(wish), copy);
}

QCoro::Task<> PreviewCache::makeLarge(LargeWish wish, QString copy)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::uint64_t generation = m_generation;
    const bool fromDevice = copy.isEmpty();
    QString temporary;
    QImage image;
    try {
        if (fromDevice) {
            if (!m_wholeFolder)
                m_wholeFolder = std::make_unique<QTemporaryDir>();
            // Named by a count and the photo's own kind: the device's name never makes a path here.
            if (m_wholeFolder->isValid())
                temporary = m_wholeFolder->filePath(QString::number(++m_wholeFiles) + u'.' + QFileInfo(wish.name).suffix().toLower());
            if (!temporary.isEmpty()) {
                QCoro::Task<bool> copying = m_fetchWhole(wish.objectId, temporary);
                if (co_await std::move(copying))
                    copy = temporary;
            }
        }
        if (!copy.isEmpty() && !alive.expired()) {
            const int side = wish.maxSide;
            QCoro::Task<QImage> making = onPool(m_localPool.get(), [copy, side] { return localPicture(copy, side); });
            image = co_await std::move(making);
        }
    } catch (const std::exception &) {
        // A file that could not be read or decoded keeps the small preview.
    }
    if (!temporary.isEmpty())
        QFile::remove(temporary);
    if (alive.expired())
        co_return;
    m_largeUnderWay.reset();
    if (fromDevice)
        --m_underWay;
    if (generation == m_generation) {
        m_largeId = wish.objectId;
        m_large = std::move(image);
        Q_EMIT largeArrived(m_largeId);
    }
    readLarge();
    askMore();
}

QCoro::Task<> PreviewCache::pauseAndSettle()
{
    setPaused(true);
    const std::weak_ptr<int> alive = m_alive;
    const auto deadline = std::chrono::steady_clock::now() + kSettlePatience;
    // The cache may be destroyed during a sleep, so alive is tested before m_underWay is read.
    while (!alive.expired() && m_underWay > 0 && std::chrono::steady_clock::now() < deadline)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
}

void PreviewCache::askMore()
{
    while (!m_unseen && !m_paused && m_fetch && m_underWay < kAtATime && m_nextWanted < m_wanted.size()) {
        const QString objectId = m_wanted.at(m_nextWanted++);
        Entry &entry = m_entries[objectId];
        // One with a copy here is made from it (see makeMore), never asked of the device.
        if (entry.state != State::unknown || m_copies.contains(objectId))
            continue;
        entry.state = State::asked;
        ++m_underWay;
        // The returned task may be dropped: its coroutine keeps running and frees itself when done.
        [[maybe_unused]] auto asking = ask(objectId);
    }
}

QCoro::Task<> PreviewCache::ask(QString objectId)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::uint64_t generation = m_generation;
    QImage image;
    try {
        QCoro::Task<std::optional<DevicePreview>> asking = m_fetch(objectId);
        const std::optional<DevicePreview> preview = co_await std::move(asking);
        if (preview && !alive.expired()) {
            const DevicePreview given = *preview;
            QCoro::Task<QImage> decoding = onPool(m_pool, [given] { return decoded(given); });
            image = co_await std::move(decoding);
        }
    } catch (const std::exception &) {
        // A device that could not be asked shows a plain tile; it is not asked again for this object.
    }
    if (alive.expired())
        co_return;
    --m_underWay;
    if (generation == m_generation) {
        // The copy placed while the device was being asked is the better source.
        if (image.isNull() && m_copies.contains(objectId)) {
            m_entries[objectId].state = State::unknown;
            queueLocal(objectId);
            makeMore();
        } else {
            settle(objectId, std::move(image), false);
        }
    }
    askMore();
}

void PreviewCache::settle(const QString &objectId, QImage image, bool fromCopy)
{
    if (image.isNull())
        m_entries[objectId].state = State::none;
    else
        keep(objectId, std::move(image), fromCopy);
    Q_EMIT arrived(objectId);
}

void PreviewCache::keep(const QString &objectId, QImage picture, bool fromCopy)
{
    Entry &entry = m_entries[objectId];
    entry.state = State::picture;
    entry.picture = std::move(picture);
    m_bytesKept += entry.picture.sizeInBytes();
    m_shown.push_front(objectId);
    entry.shown = m_shown.begin();
    if (fromCopy) {
        m_madeFromCopies.push_front(objectId);
        entry.made = m_madeFromCopies.begin();
    }
    // The least recently shown go; the one just kept stays even when it alone is over the bound.
    while (m_bytesKept > m_maxBytes && m_shown.size() > 1)
        forget(m_entries.find(m_shown.back()));
    trimIdleCopyPictures();
}

void PreviewCache::forget(QHash<QString, Entry>::iterator entry)
{
    m_bytesKept -= entry->picture.sizeInBytes();
    m_shown.erase(entry->shown);
    if (entry->made)
        m_madeFromCopies.erase(*entry->made);
    m_entries.erase(entry);
}

void PreviewCache::trimIdleCopyPictures()
{
    // The newest is always kept: it is the one the transfer screen is about to show.
    int idle = 0;
    for (auto it = m_madeFromCopies.begin(); it != m_madeFromCopies.end();) {
        const QString objectId = *it++;
        if (m_wantedSet.contains(objectId) || ++idle <= kMaxIdleCopyPictures)
            continue;
        forget(m_entries.find(objectId));
    }
}

} // namespace tarvane::app
