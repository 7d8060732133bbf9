#pragma once

#include "app/models/media_unit.h"
#include "app/services/transfer/staged_file.h"

#include <QCoroTask>

#include <compare>
#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace tarvane::app {

// Reads a run's files from the device one after another, ahead of the file being verified and placed, so the
// device never waits while a large copy is read back and hashed. Two copies are asked for at a time: the host
// runs them in turn (a phone serves one read at a time) and goes straight on to the second when the first
// ends, without waiting for the application to ask. At most a bounded number of files and bytes are read ahead
// of the one taken. Reading ahead stops at a failed copy until the run has moved past its unit (which is left
// early), and, when it may not cross units (move mode: a unit's originals are deleted before the next unit is
// read), at the end of the unit being taken. Files the run will not read (found at the destination already)
// are passed over: the device is never asked for them.
class CopyQueue
{
public:
    struct Position {
        std::size_t unit = 0;
        std::size_t item = 0;
        auto operator<=>(const Position &) const = default;
    };
    using Stage = std::function<QCoro::Task<StagedFile>(const MediaItem &item)>;
    // Removes a staged file that nobody will place; never throws.
    using Discard = std::function<QCoro::Task<>(const StagedFile &staged)>;
    // False once nothing more should be read ahead (the run was cancelled).
    using MayReadAhead = std::function<bool()>;
    // Whether the file at a position is read at all; none reads every file.
    using Reads = std::function<bool(Position)>;

    static constexpr int kCopiesAsked = 2;
    static constexpr std::size_t kMaxFilesAhead = 8;
    static constexpr qint64 kMaxBytesAhead = 256LL * 1024 * 1024;

    // The units must outlive the queue; so must everything the two functions use.
    CopyQueue(const std::vector<MediaUnit> &units, bool acrossUnits, Stage stage, Discard discard,
              MayReadAhead mayReadAhead, Reads reads = {});
    ~CopyQueue();
    CopyQueue(const CopyQueue &) = delete;
    CopyQueue &operator=(const CopyQueue &) = delete;

    // The copy of the file at `position`: the one read ahead, or one started now (whatever was read ahead of
    // other files is dropped first), even when it is one the queue was told is not read. Reading ahead goes on
    // behind it. Throws what the copy threw.
    [[nodiscard]] QCoro::Task<StagedFile> take(Position position);
    // Drops the copies read ahead of the given unit's files: a unit left early places none of them.
    [[nodiscard]] QCoro::Task<> dropUnit(std::size_t unit);
    // Starts no further copy and drops every copy read ahead; to be awaited before the queue goes.
    [[nodiscard]] QCoro::Task<> stop();

private:
    struct Copy {
        Position position;
        qint64 size = 0;
        QCoro::Task<StagedFile> staged;
    };

    [[nodiscard]] std::optional<Position> after(Position position) const;
    // The first position after m_last that is read.
    [[nodiscard]] std::optional<Position> nextToRead();
    [[nodiscard]] MediaItem itemAt(Position position) const;
    // Asks for the next copies while the limits allow it.
    void readAhead();
    void start(Position position);
    QCoro::Task<StagedFile> copyThenReadOn(Position position, MediaItem item);
    QCoro::Task<> drop(Copy copy);

    const std::vector<MediaUnit> &m_units;
    const bool m_acrossUnits;
    Stage m_stage;
    Discard m_discard;
    MayReadAhead m_mayReadAhead;
    Reads m_reads;
    std::deque<Copy> m_ahead;        // started, in order, not yet taken
    std::optional<Position> m_last;  // the last copy started
    // nextToRead() for the current m_last, once looked up: a long run of files not read is passed over once.
    std::optional<std::optional<Position>> m_nextToRead;
    std::size_t m_takenUnit = 0;     // the unit of the file taken last
    int m_copying = 0;               // copies asked for and not ended
    std::optional<Position> m_failedAt; // nothing more is read until the run has moved past its unit
    bool m_stopped = false;
    bool m_starting = false;         // a copy is being queued: reading on waits until it is
};

} // namespace tarvane::app
