#include "tools/sample_device/sample_plan.h"

#include "tools/sample_device/sample_random.h"

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tarvane::sample {

namespace {

constexpr qint64 kMB = 1000 * 1000;

// A size range at scale 1; a video's size is skewed towards the low end, as most clips are short.
struct SizeRange {
    // Bounds in bytes before sizeScale is applied; sizeIn draws between them.
    qint64 low;
    qint64 high;
    bool skewedLow = false;
};

constexpr SizeRange kHeic{1200 * 1000, 4500 * 1000};
constexpr SizeRange kLiveMovie{1500 * 1000, 4000 * 1000};
constexpr SizeRange kJpeg{1500 * 1000, 5 * kMB};
constexpr SizeRange kScreenshot{400 * 1000, 3 * kMB};
constexpr SizeRange kVideo{8 * kMB, 180 * kMB, true};
constexpr SizeRange kScreenRecording{4 * kMB, 60 * kMB, true};

// Twenty captures in the proportions of a typical camera roll; every run of twenty holds each kind.
constexpr std::array kDeck{
    CaptureKind::livePhoto,   CaptureKind::livePhoto,   CaptureKind::livePhoto,   CaptureKind::livePhoto,
    CaptureKind::livePhoto,   CaptureKind::livePhoto,   CaptureKind::livePhoto,   CaptureKind::livePhoto,
    CaptureKind::photo,       CaptureKind::photo,       CaptureKind::photo,       CaptureKind::editedPhoto,
    CaptureKind::editedLivePhoto, CaptureKind::jpeg,    CaptureKind::jpeg,        CaptureKind::screenshot,
    CaptureKind::screenshot,  CaptureKind::screenshot,  CaptureKind::video,       CaptureKind::screenRecording,
};

// Every 25th capture also gets an .XMP from an editing app: a file the phone holds that is no media.
constexpr int kOtherFileEvery = 25;
// Indexes count from 0, so captures 12, 37, 62 and so on get the extra file, and a run of 12 or
// fewer gets none.
constexpr int kOtherFileAt = 12;

// Dates run from the phone's first day over several years; a few files carry no date or only a modified one.
const QDateTime kFirstDay(QDate(2019, 3, 1), QTime(0, 0), Qt::UTC);
// Used to spread the capture times and to date the downloads. It is no hard limit.
const QDateTime kLastDay(QDate(2024, 10, 31), QTime(0, 0), Qt::UTC);
// Capture times are counted in daytime seconds only, 57600 to a day, so the nights drop out of the
// reckoning.
constexpr qint64 kDaytimeSeconds = 16 * 3600; // photos are taken between 07:00 and 23:00
constexpr double kNoDateShare = 0.03;
// Drawn only for captures that have not already lost their date, so the real share is 0.97 * 0.03,
// about 2.9 percent.
constexpr double kModifiedOnlyShare = 0.03;

// What real iPhones report as an object's date (PTP's ModificationDate, which libgphoto2 gives as the file's only
// time) is, for many files, when the phone last rewrote them: months or years after the capture.
constexpr double kRewrittenShare = 1.0 / 3.0;
constexpr qint64 kRewrittenAfterLeast = 45 * 86400;
constexpr qint64 kRewrittenAfterMost = 1000 * 86400;

// The phone lives in a central European zone with summer time; a few captures are taken while travelling.
constexpr double kTravelShare = 0.08;
constexpr std::array kTravelOffsets{9 * 3600, -3 * 3600};
// The first live photo is taken late in a zone behind UTC, so its video's UTC date is the next day.
const QTime kLateEvening(23, 30);
constexpr int kLateEveningOffset = -4 * 3600;

QString isoText(const QDateTime &time) { return time.toString(u"yyyy-MM-ddTHH:mm:ss"_s); }

// The last Sunday of the month.
QDate lastSunday(int year, int month)
{
    const QDate last(year, month, QDate(year, month, 1).daysInMonth());
    return last.addDays(-(last.dayOfWeek() % 7));
}

// Summer time from the last Sunday of March to the last Sunday of October; by whole days, as captures are taken
// in the daytime. Our own rule rather than the machine's zone data, so every machine writes the same bytes.
int homeOffsetSeconds(QDate day)
{
    const bool summer = day >= lastSunday(day.year(), 3) && day < lastSunday(day.year(), 10);
    return (summer ? 2 : 1) * 3600;
}

// The wall-clock fields of `localFields` in the zone `offsetSeconds` east of UTC.
QDateTime inZone(const QDateTime &localFields, int offsetSeconds)
{
    return QDateTime(localFields.date(), localFields.time(), Qt::OffsetFromUTC, offsetSeconds);
}

// A file's date as the phone gives it: videos in UTC, everything else in the capture's own local time.
QString deviceText(const QDateTime &moment, bool video, int offsetSeconds)
{
    return isoText(video ? moment.toUTC() : moment.toOffsetFromUtc(offsetSeconds));
}

bool isVideo(Content content) { return content == Content::quickTime || content == Content::mpeg4; }

// The expected size of a draw by sizeIn at scale 1. An even share averages 1/2 and a squared one
// 1/3, so kHeic gives 2.85 MB and kVideo 8 + 172 / 3, about 65.3 MB. Change it together with
// sizeIn.
double meanBytes(const SizeRange &range)
{
    return double(range.low) + double(range.high - range.low) / (range.skewedLow ? 3.0 : 2.0);
}

// Adds up the media files that addCapture creates for each kind; the .AAE and .XMP files add
// nothing. If a kind gains or loses a file there, this sum has to follow, or the estimate of the
// capture count drifts.
double meanCaptureBytes(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::livePhoto:
        return meanBytes(kHeic) + meanBytes(kLiveMovie);
    case CaptureKind::photo:
        return meanBytes(kHeic);
    case CaptureKind::editedPhoto:
        return 2 * meanBytes(kHeic);
    case CaptureKind::editedLivePhoto:
        return 2 * meanBytes(kHeic) + meanBytes(kLiveMovie);
    case CaptureKind::jpeg:
        return meanBytes(kJpeg);
    case CaptureKind::screenshot:
        return meanBytes(kScreenshot);
    case CaptureKind::video:
        return meanBytes(kVideo);
    case CaptureKind::screenRecording:
        return meanBytes(kScreenRecording);
    case CaptureKind::uniform:
        break;
    }
    return 0.0;
}

// Builds the plan capture by capture; one instance per plan.
class Planner
{
public:
    // Keeps a reference to the options, so they have to outlive the planner.
    explicit Planner(const SampleOptions &options) : m_options(options), m_random(options.seed ^ 0x7A11A9E5EEDull)
    {
        m_imageNumber = int(m_random.between(1, 9000));
    }

    SamplePlan planMix()
    {
        // With a total size this is only an estimate that sets the pace of the dates. The loop
        // below ends when enough() says so.
        const int expected = m_options.totalSize ? expectedCaptures(*m_options.totalSize) : m_options.count;
        // The average gap in daytime seconds. The span is 2071 days, or 119289600 daytime seconds,
        // so 120 captures lie 994080 seconds apart, a little over 17 days. The lower bound of 1
        // avoids a division by zero.
        m_averageGap = double((kLastDay.toSecsSinceEpoch() - kFirstDay.toSecsSinceEpoch()) / 86400 * kDaytimeSeconds)
                       / double(std::max(expected, 1));
        std::array<CaptureKind, kDeck.size()> deck = kDeck;
        // Starts as if the deck were used up, so the first pass shuffles it. Each deck is dealt to
        // its end before the next shuffle, which keeps the proportions exact for every full
        // twenty.
        std::size_t drawn = deck.size();
        for (int index = 0; !enough(index); ++index) {
            if (drawn == deck.size()) {
                shuffle(deck);
                drawn = 0;
            }
            addCapture(deck[drawn++], index);
        }
        // Added after the loop, so these bytes do not count towards the requested total.
        addDownloads();
        return finish();
    }

    SamplePlan planUniform(const UniformFiles &uniform)
    {
        const Content content = contentForExtension(uniform.extension);
        const QDateTime start(QDate(2023, 1, 1), QTime(9, 0), Qt::UTC);
        for (int index = 0; index < uniform.count; ++index) {
            // One hour apart: the files spread over months, so a wrapped number never meets its namesake.
            const QDateTime taken = inZone(start.addSecs(qint64(index) * 3600), 0);
            const QString date = isoText(taken);
            const QString folder = folderFor(1);
            const QString name = u"IMG_%1.%2"_s.arg(nextImageNumber()).arg(uniform.extension);
            addFile(folder, name, content, uniform.size, date, date, taken);
            m_plan.captures.append({CaptureKind::uniform, folder, {name}, true, taken});
        }
        return finish();
    }

private:
    // Estimates how many captures fill the given bytes. One deck averages 167.1 MB, or 8.355 MB
    // per capture, so 2GiB at scale 1 gives 257.03, rounded up to 258.
    int expectedCaptures(qint64 totalBytes) const
    {
        double deckBytes = 0.0;
        for (CaptureKind kind : kDeck)
            deckBytes += meanCaptureBytes(kind);
        const double perCapture = deckBytes / double(kDeck.size()) * m_options.sizeScale;
        return int(std::ceil(double(totalBytes) / perCapture));
    }

    // A total size takes precedence over the count. It is asked only between captures, so the last
    // capture may overshoot the total but is always complete.
    bool enough(int index) const
    {
        if (m_options.totalSize)
            return m_mediaBytes >= *m_options.totalSize;
        return index >= m_options.count;
    }

    // A Fisher-Yates shuffle from the back, driven by the planner's own generator. std::shuffle
    // leaves its use of random numbers to the library, so the order could differ between
    // platforms. The deck must not be empty, as size() - 1 would wrap around.
    template<typename Array>
    void shuffle(Array &deck)
    {
        for (std::size_t i = deck.size() - 1; i > 0; --i)
            std::swap(deck[i], deck[std::size_t(m_random.between(0, std::int64_t(i)))]);
    }

    QString nextImageNumber()
    {
        const int number = m_imageNumber;
        // 9998 leads to 9999 and 9999 back to 1, so the number 0 never occurs.
        m_imageNumber = m_imageNumber % 9999 + 1; // the phone's counter runs to 9999, then starts again
        return u"%1"_s.arg(number, 4, 10, QLatin1Char('0'));
    }

    // The folder that takes the next capture's files: a capture never spans two folders.
    QString folderFor(int fileCount)
    {
        // With 999 files and a limit of 1000, a live photo of two files opens the next folder and
        // leaves this one at 999. An empty folder takes any capture, even one larger than the
        // limit, so no folder is left empty.
        if (m_filesInFolder > 0 && m_filesInFolder + fileCount > m_options.filesPerFolder) {
            ++m_folderNumber;
            m_filesInFolder = 0;
        }
        // The files are counted here and not in addFile, so call this once per capture with the
        // number of files that will follow.
        m_filesInFolder += fileCount;
        return u"DCIM/%1APPLE"_s.arg(m_folderNumber);
    }

    qint64 sizeIn(const SizeRange &range)
    {
        // Squaring the share pulls it down: 0.5 becomes 0.25, which makes a video of 51 MB instead
        // of 94 MB.
        double share = m_random.real();
        if (range.skewedLow)
            share *= share;
        const double bytes = (double(range.low) + share * double(range.high - range.low)) * m_options.sizeScale;
        // However small the scale, a drawn size does not fall below 64 bytes.
        return std::max<qint64>(qint64(bytes), 64);
    }

    // Strictly later than the capture before, so screen recordings, named by their second, never share a name.
    // A run that outgrows its estimate simply goes on past the last day.
    QDateTime nextCaptureTime()
    {
        // The fixed 1.0 moves the time on by at least a whole second, even when the random part is
        // 0.
        m_position += 1.0 + m_random.real() * 2.0 * m_averageGap;
        const qint64 seconds = qint64(m_position);
        // Turns daytime seconds into a date and time: position 60000 is day 1 with 2400 seconds
        // left, so 07:40 on 2 March 2019.
        const qint64 day = seconds / kDaytimeSeconds;
        return kFirstDay.addDays(day).addSecs(7 * 3600 + seconds % kDaytimeSeconds);
    }

    void addFile(const QString &folder, const QString &name, Content content, qint64 size,
                 std::optional<QString> created, std::optional<QString> modified,
                 std::optional<QDateTime> captured = std::nullopt)
    {
        PlannedFile file;
        file.path = folder + u'/' + name;
        file.content = content;
        file.size = size;
        file.created = std::move(created);
        file.modified = std::move(modified);
        file.captured = std::move(captured);
        file.seed = m_random.next();
        file.caption = name;
        if (file.content != Content::text)
            m_mediaBytes += size;
        m_plan.files.append(file);
    }

    // When and in which zone the next capture is taken; the first live photo late in the evening, behind UTC.
    QDateTime nextTaken(CaptureKind kind)
    {
        const QDateTime fields = nextCaptureTime();
        if (kind == CaptureKind::livePhoto && !m_lateEveningPlanned) {
            m_lateEveningPlanned = true;
            return QDateTime(fields.date(), kLateEvening, Qt::OffsetFromUTC, kLateEveningOffset);
        }
        if (m_random.chance(kTravelShare))
            return inZone(fields, kTravelOffsets[std::size_t(m_random.between(0, kTravelOffsets.size() - 1))]);
        return inZone(fields, homeOffsetSeconds(fields.date()));
    }

    // A rewrite is no later than a little after the roll's last day, or than its least delay for later captures.
    QDateTime rewrittenAt(const QDateTime &taken)
    {
        const QDateTime latest = std::max(taken.addSecs(kRewrittenAfterLeast), kLastDay.addDays(60));
        return std::min(taken.addSecs(m_random.between(kRewrittenAfterLeast, kRewrittenAfterMost)), latest);
    }

    void addCapture(CaptureKind kind, int index)
    {
        const bool lateEvening = kind == CaptureKind::livePhoto && !m_lateEveningPlanned;
        const QDateTime taken = nextTaken(kind);
        const int offset = taken.offsetFromUtc();
        // The late live photo keeps plain dates: its point is the video's UTC date alone.
        const bool noDate = !lateEvening && m_random.chance(kNoDateShare);
        const bool modifiedOnly = !lateEvening && !noDate && m_random.chance(kModifiedOnlyShare);
        const bool rewritten = !lateEvening && m_random.chance(kRewrittenShare);
        const QDateTime objectMoment = rewritten ? rewrittenAt(taken) : taken;
        // Edits happen later than the shot: minutes to weeks.
        const QDateTime edited = taken.addSecs(m_random.between(120, 21 * 86400));
        // The saved picture from a messaging app: a JPEG without EXIF, named by the app, dated only by the phone.
        const bool saved = kind == CaptureKind::jpeg && !m_savedPicturePlanned;
        m_savedPicturePlanned = m_savedPicturePlanned || saved;

        const bool withOther = index % kOtherFileEvery == kOtherFileAt;
        QStringList names;
        QString stem;
        QString editedStem;
        if (kind == CaptureKind::screenRecording) {
            // Named by the wall-clock second, which rises from capture to capture whatever the zone.
            stem = u"RPReplay_Final%1"_s.arg(QDateTime(taken.date(), taken.time(), Qt::UTC).toSecsSinceEpoch());
        } else if (saved) {
            stem = u"IMG-%1-WA%2"_s.arg(taken.toString(u"yyyyMMdd"_s)).arg(index % 10000, 4, 10, QLatin1Char('0'));
        } else {
            const QString number = nextImageNumber();
            stem = u"IMG_"_s + number;
            editedStem = u"IMG_E"_s + number;
        }
        const int fileCount = [&] {
            switch (kind) {
            case CaptureKind::livePhoto:
                return 2;
            case CaptureKind::editedPhoto:
                return 3;
            case CaptureKind::editedLivePhoto:
                return 4;
            default:
                return 1;
            }
        }() + (withOther ? 1 : 0);
        const QString folder = folderFor(fileCount);

        // The phone's dates for a file of the capture (or of its edit), when it gives any.
        auto dates = [&](const QDateTime &moment, bool video) {
            const QString text = deviceText(moment, video, offset);
            return std::pair{noDate || modifiedOnly ? std::nullopt : std::optional(text),
                             noDate ? std::nullopt : std::optional(text)};
        };
        const std::optional<QDateTime> written = saved ? std::nullopt : std::optional(taken);
        auto add = [&](const QString &name, Content content, qint64 size, bool edit = false) {
            const auto [created, modified] = dates(edit ? edited : objectMoment, isVideo(content));
            // An edit keeps the capture's date in its pictures; its description holds none.
            addFile(folder, name, content, size, created, modified, content == Content::editDescription ? std::nullopt : written);
            names << name;
        };
        switch (kind) {
        case CaptureKind::livePhoto:
            add(stem + u".HEIC"_s, Content::heic, sizeIn(kHeic));
            add(stem + u".MOV"_s, Content::quickTime, sizeIn(kLiveMovie));
            break;
        case CaptureKind::photo:
            add(stem + u".HEIC"_s, Content::heic, sizeIn(kHeic));
            break;
        case CaptureKind::editedPhoto:
        case CaptureKind::editedLivePhoto:
            add(stem + u".HEIC"_s, Content::heic, sizeIn(kHeic));
            if (kind == CaptureKind::editedLivePhoto)
                add(stem + u".MOV"_s, Content::quickTime, sizeIn(kLiveMovie));
            add(editedStem + u".HEIC"_s, Content::heic, sizeIn(kHeic), true);
            add(stem + u".AAE"_s, Content::editDescription, 0, true);
            break;
        case CaptureKind::jpeg:
            add(stem + u".JPG"_s, Content::jpeg, sizeIn(kJpeg));
            break;
        case CaptureKind::screenshot:
            add(stem + u".PNG"_s, Content::png, sizeIn(kScreenshot));
            break;
        case CaptureKind::video:
            add(stem + u".MOV"_s, Content::quickTime, sizeIn(kVideo));
            break;
        case CaptureKind::screenRecording:
            add(stem + u".MP4"_s, Content::mpeg4, sizeIn(kScreenRecording));
            break;
        case CaptureKind::uniform:
            break;
        }
        if (withOther) {
            const auto [created, modified] = dates(edited, false);
            addFile(folder, stem + u".XMP"_s, Content::text, 0, created, modified);
        }
        m_plan.captures.append({kind, folder, names, !noDate, written});
    }

    // Files beside DCIM that a transfer must leave alone.
    void addDownloads()
    {
        // A fixed time, 28 October 2024 at 15:00, whatever the seed. These files are listed in no
        // capture and take no place in a DCIM folder.
        const QString date = isoText(kLastDay.addDays(-3).addSecs(15 * 3600));
        addFile(u"Downloads"_s, u"wallpaper.jpg"_s, Content::jpeg, sizeIn(kJpeg), date, date);
        addFile(u"Downloads"_s, u"clip.mp4"_s, Content::mpeg4, sizeIn(kLiveMovie), date, date);
        addFile(u"Downloads"_s, u"recipe.txt"_s, Content::text, 0, date, date);
    }

    // Builds the device JSON and hands the plan over by moving it out, so it has to be the last
    // call on a planner.
    SamplePlan finish()
    {
        QJsonObject dates;
        for (const PlannedFile &file : std::as_const(m_plan.files)) {
            // Every file gets an entry under its path. A missing date is written as null and the
            // key is kept.
            dates.insert(file.path, QJsonObject{
                                        {u"created"_s, file.created ? QJsonValue(*file.created) : QJsonValue()},
                                        {u"modified"_s, file.modified ? QJsonValue(*file.modified) : QJsonValue()},
                                    });
        }
        QJsonObject device{
            {u"friendlyName"_s, u"Sample iPhone"_s},
            {u"manufacturer"_s, u"Apple Inc."_s},
            {u"description"_s, u"Apple iPhone"_s},
            {u"dates"_s, dates},
        };
        // Speed and delay appear only when they were asked for; otherwise the key is absent.
        if (m_options.speedMBps)
            device.insert(u"readSpeedMBps"_s, *m_options.speedMBps);
        if (m_options.openDelayMs)
            device.insert(u"openDelayMs"_s, *m_options.openDelayMs);
        // Faults sit at the top level beside the other keys. They are inserted last, so a fault
        // with the name of an existing key would replace it; none of the keys parseFaults knows
        // does.
        for (auto fault = m_options.faults.begin(); fault != m_options.faults.end(); ++fault)
            device.insert(fault.key(), fault.value());
        m_plan.deviceJson = device;
        return std::move(m_plan);
    }

    // Ignores upper and lower case. An extension not listed here becomes raw content.
    static Content contentForExtension(const QString &extension)
    {
        const QString lower = extension.toLower();
        if (lower == u"heic"_s || lower == u"heif"_s)
            return Content::heic;
        if (lower == u"mov"_s)
            return Content::quickTime;
        if (lower == u"mp4"_s || lower == u"m4v"_s)
            return Content::mpeg4;
        if (lower == u"jpg"_s || lower == u"jpeg"_s)
            return Content::jpeg;
        if (lower == u"png"_s)
            return Content::png;
        return Content::raw;
    }

    const SampleOptions &m_options;
    SplitMix64 m_random;
    SamplePlan m_plan;
    int m_imageNumber = 1;
    int m_folderNumber = 100;
    int m_filesInFolder = 0;
    qint64 m_mediaBytes = 0;
    double m_averageGap = 0.0;
    double m_position = 0.0;
    bool m_lateEveningPlanned = false;
    bool m_savedPicturePlanned = false;
};

} // namespace

// Uniform files replace the mix entirely when they are set. The planner lives only for this call,
// so its reference to the options stays valid.
SamplePlan planSample(const SampleOptions &options)
{
    Planner planner(options);
    return options.uniform ? planner.planUniform(*options.uniform) : planner.planMix();
}

QString captureKindLabel(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::livePhoto:
        return u"live photo"_s;
    case CaptureKind::photo:
        return u"photo"_s;
    case CaptureKind::editedPhoto:
        return u"edited photo"_s;
    case CaptureKind::editedLivePhoto:
        return u"edited live photo"_s;
    case CaptureKind::jpeg:
        return u"JPEG picture"_s;
    case CaptureKind::screenshot:
        return u"screenshot"_s;
    case CaptureKind::video:
        return u"video"_s;
    case CaptureKind::screenRecording:
        return u"screen recording"_s;
    case CaptureKind::uniform:
        return u"file"_s;
    }
    return {};
}

// Gives each kind a fixed text. There is no default case, so compilers can warn when a new kind is
// left out; a value outside the enum gives an empty string.
QString captureKindName(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::livePhoto:
        return u"livePhoto"_s;
    case CaptureKind::photo:
        return u"photo"_s;
    case CaptureKind::editedPhoto:
        return u"editedPhoto"_s;
    case CaptureKind::editedLivePhoto:
        return u"editedLivePhoto"_s;
    case CaptureKind::jpeg:
        return u"jpeg"_s;
    case CaptureKind::screenshot:
        return u"screenshot"_s;
    case CaptureKind::video:
        return u"video"_s;
    case CaptureKind::screenRecording:
        return u"screenRecording"_s;
    case CaptureKind::uniform:
        return u"uniform"_s;
    }
    return {};
}

} // namespace tarvane::sample
