#pragma once

#include "app/models/device_preview.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class QTemporaryDir;

class QThreadPool;

namespace tarvane::app {

// The device's small pictures of its files, for the screens: asked only for what a screen wants now (the tiles
// on screen), a few at a time, never while paused (a transfer reads the device), decoded off the UI thread and
// kept within a bound, the least recently shown going first. A file the destination holds a verified copy of
// gets its picture from that copy instead, even while paused: the device is not read again for it, and a picture
// forgotten to keep within the bound is made again from the copy when it is wanted.
class PreviewCache : public QObject
{
    Q_OBJECT
public:
    // Asks the device for one object's preview: DevicePreview, none when it has none, or a throw when it could
    // not be asked.
    using Fetch = std::function<QCoro::Task<std::optional<DevicePreview>>(QString objectId)>;
    // Copies one object whole off the device into tempPath (in a private folder of the cache's), to be shown:
    // true once it is there whole.
    using FetchWhole = std::function<QCoro::Task<bool>(QString objectId, QString tempPath)>;

    enum class State {
        unknown, // not asked yet, or forgotten to keep within the bound
        asked,   // a request is under way
        picture,
        none,    // the device has none that can be shown, or could not be asked: a plain tile
    };

    static constexpr int kAtATime = 2;
    static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024; // decoded pictures kept
    static constexpr int kMaxSide = 320;                    // a larger preview is scaled down to this
    static constexpr int kLocalAtATime = 2;                 // pictures made from copies at once
    static constexpr int kLocalBacklog = 8;                 // copies waiting; older ones wait until wanted
    static constexpr qint64 kMaxWholeBytes = 100LL * 1024 * 1024; // a larger file is not copied only to be shown

    // How far a group's full picture is (see wantLarge).
    enum class Large {
        notAsked,
        reading,     // wanted, or under way (read off the device, or made from the copy here)
        picture,
        unavailable, // no copy here, and the device's file is no photo that can be shown, or too large, or failed
    };
    // Pictures made from copies that no screen wants now: a run makes one for each photo it places, for the moment
    // the transfer screen shows it; the rest are made again from their copies when wanted.
    static constexpr int kMaxIdleCopyPictures = 32;

    // maxBytes bounds the decoded pictures kept.
    explicit PreviewCache(QThreadPool *pool, qint64 maxBytes = kMaxBytes, QObject *parent = nullptr);
    ~PreviewCache() override;

    // The device the previews come from. Another source forgets every picture; replies still on their way from
    // the old one are dropped.
    void setSource(QString sourceId, Fetch fetch, FetchWhole whole = {});
    [[nodiscard]] const QString &source() const { return m_source; }

    [[nodiscard]] State state(const QString &objectId) const;
    // The decoded picture, or a null image unless the state is picture. Counts as shown for the bound.
    [[nodiscard]] QImage picture(const QString &objectId);

    // The objects a screen shows now, the most wanted first; replaces the list given before. Those not kept are
    // asked for in this order.
    void want(const QStringList &objectIds);

    // The destination holds a verified copy of one of the object's files at path: its picture is made from the
    // first such photo (a live photo's movie has none), now, and again whenever it is wanted after being forgotten.
    void placed(const QString &objectId, const QString &path);
    [[nodiscard]] int localUnderWay() const { return m_localUnderWay; }

    // The full picture of the object named name (size bytes on the device) for a larger view, at most maxSide
    // pixels on its longer side: made from the destination's verified copy when there is one, else from the
    // device's file copied whole into a private temporary file, decoded off the UI thread and removed at once:
    // a photo of at most kMaxWholeBytes, never while paused. Replaces the wish before; only the last one made is
    // kept. largeArrived tells when it is known.
    void wantLarge(const QString &objectId, const QString &name, qint64 size, int maxSide);
    [[nodiscard]] Large largeState(const QString &objectId) const;
    // The full picture, or a null image unless largeState is picture.
    [[nodiscard]] QImage largePicture(const QString &objectId) const;
    // No screen is seen (a run without a display): from now on nothing is asked of the device or made from a copy.
    void setUnseen();

    // Starts no more pictures from copies and waits for those being made: called as the program ends.
    void finishMaking();

    // Pausing lets the requests under way finish and starts no more until resumed.
    void setPaused(bool paused);
    [[nodiscard]] bool paused() const { return m_paused; }
    // Pauses, and completes once no request is under way (the device is then left to the caller), or after
    // kSettlePatience: a device that does not answer a preview must not hold up what comes next for ever.
    [[nodiscard]] QCoro::Task<> pauseAndSettle();
    static constexpr std::chrono::milliseconds kSettlePatience{5000};
    [[nodiscard]] int underWay() const { return m_underWay; }
    [[nodiscard]] qint64 bytesKept() const { return m_bytesKept; }

Q_SIGNALS:
    // A picture (or its absence) became known.
    void arrived(const QString &objectId);
    void largeArrived(const QString &objectId);

private:
    struct Entry {
        State state = State::unknown;
        QImage picture{};
        std::list<QString>::iterator shown{}; // in m_shown, while a picture is kept
        std::optional<std::list<QString>::iterator> made{}; // in m_madeFromCopies, while a picture from a copy is kept
    };

    void askMore();
    QCoro::Task<> ask(QString objectId);
    // Puts the object first among the copies to make pictures from, unless its picture is known or under way.
    void queueLocal(const QString &objectId);
    void makeMore();
    QCoro::Task<> make(QString objectId, QString path);
    // Where a request of the current source ends: the picture kept, or the plain tile.
    void settle(const QString &objectId, QImage image, bool fromCopy);
    void keep(const QString &objectId, QImage picture, bool fromCopy);
    void forget(QHash<QString, Entry>::iterator entry);
    // Forgets the oldest pictures made from copies beyond kMaxIdleCopyPictures that are not wanted now.
    void trimIdleCopyPictures();
    void markShown(Entry &entry);
    struct LargeWish {
        QString objectId;
        QString name;
        qint64 size = 0;
        int maxSide = 0;
    };
    void readLarge();
    QCoro::Task<> makeLarge(LargeWish wish, QString copy);
    [[nodiscard]] bool deviceMayGive(const LargeWish &wish) const;

    QThreadPool *m_pool;
    qint64 m_maxBytes;
    QString m_source;
    Fetch m_fetch;
    FetchWhole m_fetchWhole;
    std::uint64_t m_generation = 0; // the source's; a reply of an older one is dropped
    QHash<QString, Entry> m_entries;
    std::list<QString> m_shown; // objects with a picture, the most recently shown first
    qint64 m_bytesKept = 0;
    QStringList m_wanted;
    QSet<QString> m_wantedSet;            // m_wanted, to look up
    std::list<QString> m_madeFromCopies;  // objects with a picture made from a copy, the most recently made first
    qsizetype m_nextWanted = 0;
    int m_underWay = 0;
    QHash<QString, QString> m_copies; // object id -> the verified copy its picture is made from
    std::list<QString> m_localQueue;  // the most wanted first
    int m_localUnderWay = 0;
    std::unique_ptr<QThreadPool> m_localPool;
    bool m_paused = false;
    std::optional<LargeWish> m_largeWanted;
    std::optional<QString> m_largeUnderWay; // the object whose full picture is being made
    QString m_largeId;                      // the object of the last full picture made, or found unavailable
    QImage m_large;
    std::unique_ptr<QTemporaryDir> m_wholeFolder;
    std::uint64_t m_wholeFiles = 0;
    bool m_makingEnded = false; // see finishMaking
    bool m_unseen = false;      // see setUnseen
    // Requests still on their way when the cache goes must not touch it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace tarvane::app
