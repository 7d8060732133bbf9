/*
 * Turns the counts and measured rate of a transfer into short English lines and progress values.
 * The functions work from their arguments alone and keep nothing between calls; percentDone is
 * built on fractionDone, so for one state the two agree.
 */
#include "app/views/progress_text.h"

#include "app/models/amount_text.h"

#include <algorithm>
#include <cmath>

namespace tarvane::app {

using namespace Qt::StringLiterals;

QString progressLine(const TransferState &state, const TransferRate &rate)
{
    QString line = formatBytes(state.bytesDone()) + u" of "_s + formatBytes(state.totalBytes());
    if (const std::optional<double> speed = rate.bytesPerSecond())
        line += u" - "_s + formatSpeed(*speed);
    if (const std::optional<std::chrono::seconds> left = rate.timeLeft())
        line += u" - "_s + formatTimeLeft(*left);
    return line;
}

double fractionDone(const TransferState &state)
{
    // Without a byte total there is nothing to divide by, so the state's own figure goes out as it
    // is, past the clamp below.
    if (state.totalBytes() <= 0)
        return state.overallProgress();
    return std::clamp(static_cast<double>(state.bytesDone()) / static_cast<double>(state.totalBytes()), 0.0, 1.0);
}

int percentDone(const TransferState &state)
{
    // 995 of 1000 bytes gives 99.5, shown as 99.
    return static_cast<int>(std::floor(fractionDone(state) * 100.0));
}

QString durationLine(const TransferRate &rate, const TransferState &state)
{
    // The cast drops fractions: 1.9 s counts as 1, and 0.9 s as 0, which picks the wording below.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(rate.elapsed());
    // "Took 0 s" reads as if nothing happened.
    const QString took = elapsed.count() < 1 ? u"Took less than a second"_s : u"Took "_s + formatDuration(elapsed);
    if (state.copied() == 0)
        return took + u"."_s;
    return took + u" - average "_s + formatSpeed(rate.averageBytesPerSecond())
        + u"."_s;
}

QString fileCounter(const TransferState &state)
{
    const std::int64_t all = state.totalFiles();
    return formatCount(state.fileIndex()) + u" of "_s + (all == 1 ? u"1 file"_s : formatCount(all) + u" files"_s);
}

} // namespace tarvane::app
