/*
 * Compares the day each capture was taken with the day the phone gives its files, and describes
 * the differences as lines of text. It works on the plan alone, so nothing has to be written
 * first. The leading file of a capture is judged first; the video of a live photo is looked at
 * only when the leading file's day agrees or is unknown. Captures without a capture time are
 * passed over.
 */
#include "tools/sample_device/sample_date_report.h"

#include <QHash>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace tarvane::sample {

namespace {

// The phone's date of a file as a listing takes it: created, else modified.
std::optional<QDateTime> phoneDate(const PlannedFile &file)
{
    const std::optional<QString> &text = file.created ? file.created : file.modified;
    if (!text)
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODate);
    // Text that doesn't parse counts as no date, so it can't produce a mismatch.
    return date.isValid() ? std::optional(date) : std::nullopt;
}

QString dayText(const QDateTime &date) { return date.toString(u"yyyy-MM-dd"_s); }

QString takenText(const QDateTime &taken)
{
    // The sign is printed separately, so the minutes must be positive: -14400 seconds become 240
    // minutes and then "-04:00".
    const int minutes = std::abs(taken.offsetFromUtc()) / 60;
    return taken.toString(u"yyyy-MM-dd HH:mm"_s)
           + u" %1%2:%3"_s.arg(QString(taken.offsetFromUtc() < 0 ? u'-' : u'+'))
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool isLivePhoto(CaptureKind kind) { return kind == CaptureKind::livePhoto || kind == CaptureKind::editedLivePhoto; }

} // namespace

QStringList dateMismatchLines(const SamplePlan &plan)
{
    QHash<QString, const PlannedFile *> byPath;
    for (const PlannedFile &file : plan.files)
        byPath.insert(file.path, &file);

    QStringList lines;
    for (const PlannedCapture &capture : plan.captures) {
        // The check for names also protects constFirst(), which needs a list that isn't empty.
        if (!capture.captured || capture.mediaNames.isEmpty())
            continue;
        const QDate takenDay = capture.captured->date();
        const QString lead = capture.mediaNames.constFirst();
        const QString stem = lead.left(lead.lastIndexOf(u'.'));
        const QString heading = u"%1 (%2): taken %3"_s.arg(stem, captureKindLabel(capture.kind), takenText(*capture.captured));
        const PlannedFile *leading = byPath.value(capture.folder + u'/' + lead);
        const std::optional<QDateTime> leadDate = leading ? phoneDate(*leading) : std::nullopt;
        // Days are compared as each clock shows them, without converting zones.
        if (leadDate && leadDate->date() != takenDay) {
            lines << u"%1, the phone's date %2 (would have been filed under %2)"_s.arg(heading, dayText(*leadDate));
            // One line is enough for the capture, so its video isn't reported as well.
            continue;
        }
        if (!isLivePhoto(capture.kind))
            continue;
        for (const QString &name : capture.mediaNames) {
            const PlannedFile *file = byPath.value(capture.folder + u'/' + name);
            // Skips the still picture and edit files, leaving the QuickTime video.
            if (!file || file->content != Content::quickTime)
                continue;
            if (const std::optional<QDateTime> date = phoneDate(*file); date && date->date() != takenDay)
                lines << u"%1, the phone dates its video %2 %3 (UTC), another day"_s.arg(
                    heading, name, date->toString(u"yyyy-MM-dd HH:mm"_s));
        }
    }
    return lines;
}

} // namespace tarvane::sample
