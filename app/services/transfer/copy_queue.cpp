/*
 * Keeps a first-in, first-out line of running copies: take() hands out the front one and start()
 * adds the next at the back. readAhead() is tried whenever a copy is queued, taken or ends well,
 * so the line refills itself without a loop of its own. The line holds tasks, not finished files,
 * so a failed copy's exception waits in its task until take() or drop() awaits it.
 */
#include "app/services/transfer/copy_queue.h"

#include <exception>
#include <numeric>

namespace tarvane::app {

CopyQueue::CopyQueue(const std::vector<MediaUnit> &units, bool acrossUnits, Stage stage, Discard discard,
                     MayReadAhead mayReadAhead, Reads reads)
    : m_units(units)
    , m_acrossUnits(acrossUnits)
    , m_stage(std::move(stage))
    , m_discard(std::move(discard))
    , m_mayReadAhead(std::move(mayReadAhead))
    , m_reads(std::move(reads))
{
}

CopyQueue::~CopyQueue() = default;

QCoro::Task<StagedFile> CopyQueue::take(Position position)
{
    m_takenUnit = position.unit;
    if (m_failedAt && position.unit > m_failedAt->unit)
        m_failedAt.reset();
    // Copies read for other files (those of a unit left early) are never placed.
    while (!m_ahead.empty() && m_ahead.front().position != position) {
        Copy stale = std::move(m_ahead.front());
        m_ahead.pop_front();
        co_await drop(std::move(stale));
    }
    if (m_ahead.empty())
        start(position);
    Copy copy = std::move(m_ahead.front());
    m_ahead.pop_front();
    readAhead(); // its place in the queue is free
    co_return co_await std::move(copy.staged);
}

QCoro::Task<> CopyQueue::dropUnit(std::size_t unit)
{
    // Copies are queued in reading order, so the unit's own stand together at the front and the
    // first of another unit ends the loop.
    while (!m_ahead.empty() && m_ahead.front().position.unit == unit) {
        Copy copy = std::move(m_ahead.front());
        m_ahead.pop_front();
        co_await drop(std::move(copy));
    }
}

QCoro::Task<> CopyQueue::stop()
{
    // Set before the first await: a copy that ends while another is being dropped would otherwise
    // call readAhead() and refill the line being emptied.
    m_stopped = true;
    while (!m_ahead.empty()) {
        Copy copy = std::move(m_ahead.front());
        m_ahead.pop_front();
        co_await drop(std::move(copy));
    }
}

std::optional<CopyQueue::Position> CopyQueue::after(Position position) const
{
    if (position.item + 1 < m_units[position.unit].fileCount())
        return Position{.unit = position.unit, .item = position.item + 1};
    if (position.unit + 1 < m_units.size())
        return Position{.unit = position.unit + 1, .item = 0};
    return std::nullopt;
}

std::optional<CopyQueue::Position> CopyQueue::nextToRead()
{
    // The outer optional tells whether the search was made, the inner one whether it found a file,
    // so reaching the end of the units is remembered too.
    if (!m_nextToRead) {
        std::optional<Position> next = after(*m_last);
        while (next && m_reads && !m_reads(*next))
            next = after(*next);
        m_nextToRead = next;
    }
    return *m_nextToRead;
}

MediaItem CopyQueue::itemAt(Position position) const
{
    return m_units[position.unit].items()[position.item];
}

void CopyQueue::readAhead()
{
    if (m_copying >= kCopiesAsked || m_failedAt || m_stopped || !m_last || !m_mayReadAhead())
        return;
    // The sum leaves out the file about to start, so one file may pass the limit: with 200 MiB
    // ahead a 2 GiB file still starts, then nothing more until the sum is below 256 MiB.
    const qint64 bytesAhead = std::accumulate(m_ahead.begin(), m_ahead.end(), qint64{0},
                                              [](qint64 sum, const Copy &copy) { return sum + copy.size; });
    if (m_ahead.size() >= kMaxFilesAhead || bytesAhead >= kMaxBytesAhead)
        return;
    const std::optional<Position> next = nextToRead();
    if (!next || (!m_acrossUnits && next->unit != m_takenUnit))
        return;
    start(*next);
}

void CopyQueue::start(Position position)
{
    m_last = position;
    m_nextToRead.reset();
    ++m_copying;
    MediaItem item = itemAt(position);
    const qint64 size = std::max<qint64>(item.size(), 0);
    // The stage function may finish without suspending; copyThenReadOn() would then read on before
    // this copy is in m_ahead, and the next file would be queued in front of it.
    m_starting = true;
    m_ahead.push_back(Copy{.position = position, .size = size, .staged = copyThenReadOn(position, std::move(item))});
    m_starting = false;
    readAhead();
}

QCoro::Task<StagedFile> CopyQueue::copyThenReadOn(Position position, MediaItem item)
{
    std::optional<StagedFile> staged;
    std::exception_ptr failure;
    try {
        staged = co_await m_stage(item);
    } catch (...) {
        failure = std::current_exception();
    }
    --m_copying;
    if (failure) {
        // The failed copy's unit is left early: what would be read of it next is wasted.
        m_failedAt = position;
        std::rethrow_exception(failure);
    }
    if (!m_starting)
        readAhead();
    co_return std::move(*staged);
}

QCoro::Task<> CopyQueue::drop(Copy copy)
{
    // The copy is awaited to its end even though nobody wants it, since the staging name to
    // discard comes only with its result.
    std::optional<StagedFile> staged;
    try {
        staged = co_await std::move(copy.staged);
    } catch (...) {
        // A copy that failed or was cancelled has removed its staging file already.
    }
    if (staged)
        co_await m_discard(*staged);
}

} // namespace tarvane::app
