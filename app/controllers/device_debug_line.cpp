/*
 * Turns what a device search, a streamed listing or a device event yielded into one line of
 * key=value text, and writes such a line to standard output. The builders only read their
 * arguments and return a string, so DeviceWatch hands the result to its debug sink, which decides
 * where it goes. In the search and listing lines, an absent device is written as null, so the keys
 * stay the same from line to line.
 */
#include "app/controllers/device_debug_line.h"

#include <cstdio>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

QString orNull(const std::optional<QString> &text)
{
    return text ? *text : u"null"_s;
}

// Takes the field as a function so that a computed count such as items() and a plain member go the
// same way.
QString orNull(const std::optional<MediaSummary> &summary, std::int64_t (*field)(const MediaSummary &))
{
    return summary ? QString::number(field(*summary)) : u"null"_s;
}

// " library=libgphoto2 2.5.30 port=usb:001,005 holder=fileManager": how the device is reached and who holds it.
QString accessDebugText(const DeviceAccess &access)
{
    // Port and library are plain strings, so here empty stands for absent.
    const auto shown = [](const QString &text) { return text.isEmpty() ? u"null"_s : text; };
    return u" library="_s + shown(access.library) + u" port="_s + shown(access.port) + u" holder="_s
        + (access.holder ? access.holder->kind().name() : u"null"_s);
}

} // namespace

QString deviceRefreshLine(const DeviceFindings &found)
{
    // The plus turns each captureless lambda into the plain function pointer that orNull takes.
    const auto items = +[](const MediaSummary &s) { return s.items(); };
    const auto photos = +[](const MediaSummary &s) { return s.photos; };
    const auto videos = +[](const MediaSummary &s) { return s.videos; };
    const auto screenshots = +[](const MediaSummary &s) { return s.screenshots; };
    const auto sidecars = +[](const MediaSummary &s) { return s.sidecars; };
    const auto bytes = +[](const MediaSummary &s) { return s.totalBytes; };
    // A search that did not count leaves the counts to the listing's own line.
    const std::optional<MediaSummary> summary = found.counted ? found.summary : std::nullopt;
    // With counted false, items through bytes all read null, even for a ready device whose summary
    // is set.
    return u"Device refresh: "_s + found.status.toString()                                                    //
        + u" device="_s + orNull(found.device ? std::optional(found.device->friendlyName()) : std::nullopt) //
        + u" items="_s + orNull(summary, items) + u" photos="_s + orNull(summary, photos)                   //
        + u" videos="_s + orNull(summary, videos) + u" screenshots="_s + orNull(summary, screenshots)
        + u" sidecars="_s + orNull(summary, sidecars) + u" bytes="_s + orNull(summary, bytes) + u" error="_s
        + orNull(found.error) + u" diagnostics="_s + orNull(found.diagnostics) + accessDebugText(found.access);
}

QString deviceFirstFilesLine(const std::optional<DeviceInfo> &device, std::int64_t items, std::int64_t foldersListed,
                             std::int64_t foldersFound)
{
    // The name is joined outside the pattern, so a "%1" in it is not taken for a place to fill.
    return u"Device first files: device="_s + (device ? device->friendlyName() : u"null"_s)
        + u" items=%1 folders=%2/%3"_s.arg(items).arg(foldersListed).arg(foldersFound);
}

QString deviceListedLine(const std::optional<DeviceInfo> &device, const MediaSummary &summary, std::int64_t folders)
{
    return u"Device listed: device="_s + (device ? device->friendlyName() : u"null"_s)
        + u" items=%1 photos=%2 videos=%3 screenshots=%4 sidecars=%5 bytes=%6 others=%7 folders=%8"_s.arg(summary.items())
              .arg(summary.photos)
              .arg(summary.videos)
              .arg(summary.screenshots)
              .arg(summary.sidecars)
              .arg(summary.totalBytes)
              .arg(summary.others)
              .arg(folders);
}

QString deviceEventLine(const DeviceEvent &event)
{
    if (event.kind == DeviceEventKind::monitor)
        return u"Device event: monitor source="_s + event.source.name();
    return u"Device event: "_s + event.kind.name() + u" port="_s + event.port;
}

void writeLineToStandardOutput(const QString &line)
{
    // The temporary byte array lives until the end of this statement, so its pointer holds for the
    // whole call.
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    // Output to a pipe is usually block-buffered, so without the flush a reader would get lines
    // late and mistime them.
    std::fflush(stdout);
}

} // namespace tarvane::app
