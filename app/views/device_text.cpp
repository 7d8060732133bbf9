/*
 * Words the home screen's lines about the device, the program holding it, the listing and the
 * media found. Each function builds its text from its arguments alone and keeps no state, so they
 * can be called in any order. deviceText() leaves the busy case to holderText(), and
 * deviceChoiceNames() relies on the two local helpers for the name and the end of the id.
 */
#include "app/views/device_text.h"

#include "app/models/amount_text.h"

#include <algorithm>

namespace tarvane::app {

using namespace Qt::StringLiterals;

QString deviceText(DeviceStatus status, const std::optional<DeviceInfo> &device,
                   const std::optional<QString> &deviceError, const std::optional<DeviceHolder> &holder)
{
    const QString name = device ? device->friendlyName() : u"Device"_s;
    switch (status) {
    case DeviceStatus::unknown:
    case DeviceStatus::searching:
        return u"Searching for iPhone/iPad..."_s;
    case DeviceStatus::noDevice:
        return u"No iPhone/iPad found"_s;
    // Locked or not trusting this computer yet (DeviceStatus::isLocked): the controller looks again by itself.
    case DeviceStatus::accessDenied:
    case DeviceStatus::noStorage:
    case DeviceStatus::emptyStorage:
        return u"Unlock your iPhone and tap Trust on it."_s;
    case DeviceStatus::ready:
        return name;
    case DeviceStatus::error:
        return u"Device error: "_s + deviceError.value_or(u"unknown"_s);
    case DeviceStatus::busy:
        return holderText(holder);
    }
    // Reached only by a value outside the cases above. Leaving out a default lets compilers warn
    // when a new status is not handled.
    return {};
}

QString holderText(const std::optional<DeviceHolder> &holder)
{
    // No holder counts as an unknown one, so the process case below is reached only with a holder
    // set and may dereference it.
    const HolderKind kind = holder ? holder->kind() : HolderKind(HolderKind::unknown);
    switch (kind) {
    case HolderKind::fileManager:
        return u"Your file manager has the iPhone open."_s;
    case HolderKind::process:
        return u"The iPhone is in use by %1 (process %2). Close it and try again."_s.arg(holder->program()).arg(holder->pid());
    case HolderKind::unknown:
        break;
    }
    return u"Another program is using the iPhone. Close it and try again."_s;
}

QString listingLine(const std::optional<DeviceInfo> &device, std::int64_t items, std::int64_t foldersListed,
                    std::int64_t foldersFound)
{
    const QString name = device && !device->friendlyName().isEmpty() ? device->friendlyName() : u"Device"_s;
    // Until a folder is found there is no total to measure against, and "folder 0 of 0" would tell
    // nothing.
    if (foldersFound <= 0)
        return u"Listing "_s + name + u"..."_s;
    return u"Listing "_s + name + u": "_s + formatCount(items) + (items == 1 ? u" photo or video so far"_s : u" photos and videos so far"_s)
        + u", folder "_s + formatCount(foldersListed) + u" of "_s + formatCount(foldersFound);
}

QString mediaLine(const MediaSummary &summary, const NewFiles &newFiles)
{
    const QString there = formatCount(newFiles.alreadyThere) + u" already in the folder - "_s;
    QString line = formatCount(summary.files()) + u" files - "_s;
    // The order of the branches matters: counting hides any count already there, and "Nothing new"
    // replaces the line, total included, while the others add to it. With 0 new and 0 already
    // there the last branch gives "0 new"; without a count only the total stays.
    if (newFiles.counting)
        line += u"counting new... - "_s;
    else if (newFiles.count == 0 && newFiles.alreadyThere > 0)
        line = u"Nothing new - "_s + there;
    else if (newFiles.count && newFiles.alreadyThere > 0)
        line += formatCount(*newFiles.count) + u" new, "_s + there;
    else if (newFiles.count)
        line += formatCount(*newFiles.count) + u" new - "_s;
    // A live photo is one photo: its movie is said as part of it, not among the videos.
    const std::int64_t live = std::clamp<std::int64_t>(summary.livePhotos, 0, std::min(summary.photos, summary.videos));
    // The cap on live keeps the number of videos from going below zero: 14 live photos reported
    // with 29 photos and 10 videos are shown as 10 live and 0 videos.
    line += formatCount(summary.photos) + (live > 0 ? u" photos ("_s + formatCount(live) + u" live), "_s : u" photos, "_s)
        + formatCount(summary.videos - live) + u" videos, "_s
        + formatCount(summary.screenshots) + u" screenshots, "_s + formatCount(summary.sidecars)
        + (summary.sidecars == 1 ? u" edit file (.AAE) - "_s : u" edit files (.AAE) - "_s) + formatBytes(summary.totalBytes);
    // Said on the home screen so that nobody expects them in the folder afterwards.
    if (summary.others > 0) {
        line += u" - "_s + formatCount(summary.others)
            + (summary.others == 1 ? u" other file stays on the phone"_s : u" other files stay on the phone"_s);
    }
    return line;
}

namespace {

// Also the key for finding names alike: two devices without a name are both "Device" and so get
// told apart.
QString shownName(const DeviceInfo &device)
{
    return device.friendlyName().isEmpty() ? u"Device"_s : device.friendlyName();
}

// The last four letters or digits of the id (a serial, or a port such as usb:001,004): what tells two apart.
QString endOfId(const QString &id)
{
    QString tail;
    // Walks from the back and prepends, which keeps the reading order: usb:001,004 gives "1004",
    // the comma being skipped. A short id gives fewer characters, one without letters or digits an
    // empty text.
    for (auto it = id.crbegin(); it != id.crend() && tail.size() < 4; ++it) {
        if (it->isLetterOrNumber())
            tail.prepend(it->toUpper());
    }
    return tail;
}

} // namespace

QStringList deviceChoiceNames(const std::vector<DeviceInfo> &devices)
{
    // Every device adds exactly one name, in the order given, so an index into the result is also
    // an index into devices.
    QStringList names;
    for (const DeviceInfo &device : devices) {
        const QString name = shownName(device);
        // The device counts itself, so 1 means the name is unique and needs nothing added.
        const auto alike = std::ranges::count_if(devices, [&name](const DeviceInfo &other) { return shownName(other) == name; });
        if (alike < 2) {
            names << name;
            continue;
        }
        QStringList parts;
        // A model equal to the name would only repeat it.
        if (!device.model().isEmpty() && device.model() != name)
            parts << device.model();
        if (const QString tail = endOfId(device.id()); !tail.isEmpty())
            parts << u"\u2026"_s + tail;
        // With neither a model to add nor a usable id the plain name stays, without empty
        // brackets, even if it then appears twice.
        names << (parts.isEmpty() ? name : name + u" ("_s + parts.join(u", "_s) + u')');
    }
    return names;
}

} // namespace tarvane::app
