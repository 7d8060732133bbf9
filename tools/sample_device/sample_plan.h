#pragma once

#include "tools/sample_device/sample_options.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a sample device holds, decided up front from the options alone, so the same seed always
// gives the same files. Writing the bytes is the writer's job.
namespace tarvane::sample {

// How a file's bytes are made.
enum class Content {
    heic,            // a real drawn photo encoded as HEIC, padded to size inside a "free" box
    quickTime,       // ISO media boxes around filler bytes, as a .MOV
    mpeg4,           // likewise, as a .MP4
    jpeg,            // a real drawn photo
    png,             // a real drawn screenshot
    editDescription, // the XML property list of an edit (.AAE)
    text,            // a short text file (.XMP, .txt)
    raw,             // filler bytes only
};

// One file, its path below storage/ with "/" separators.
struct PlannedFile {
    QString path;
    Content content = Content::raw;
    qint64 size = 0; // drawn images come out at least this large; every other file exactly
    // The phone's object dates, "yyyy-MM-ddTHH:mm:ss" without a zone as the phone gives them; both empty: no date.
    std::optional<QString> created;
    std::optional<QString> modified;
    // The capture date the file holds itself (EXIF, QuickTime or XMP), with its offset from UTC; none: it holds none.
    std::optional<QDateTime> captured;
    quint64 seed = 0;
    QString caption; // drawn into images, written into texts
};

enum class CaptureKind { livePhoto, photo, editedPhoto, editedLivePhoto, jpeg, screenshot, video, screenRecording, uniform };

// One thing the user took: the media files that belong together, all in one folder.
struct PlannedCapture {
    CaptureKind kind = CaptureKind::photo;
    QString folder;         // "DCIM/100APPLE"
    QStringList mediaNames; // the capture's photo, video and AAE files (not its other files); the first leads
    bool hasDate = true;    // the phone gives its files a date
    std::optional<QDateTime> captured; // when it was taken, with the offset from UTC, as its files say
};

struct SamplePlan {
    QList<PlannedFile> files;
    QList<PlannedCapture> captures;
    QJsonObject deviceJson;
};

[[nodiscard]] SamplePlan planSample(const SampleOptions &options);

// The kind's name for summaries: "livePhoto", "screenshot", ...
[[nodiscard]] QString captureKindName(CaptureKind kind);

// The kind in words for people: "live photo", "screen recording", ...
[[nodiscard]] QString captureKindLabel(CaptureKind kind);

} // namespace tarvane::sample
