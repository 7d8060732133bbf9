#include "app/services/capture_date/quicktime_capture_date.h"

#include "app/services/capture_date/big_endian.h"
#include "app/services/capture_date/byte_source.h"
#include "app/services/capture_date/written_time.h"

#include <functional>

namespace tarvane::app {

namespace {

constexpr qint64 kLargestMovieIndex = 16 << 20;
// A movie has a handful of top-level atoms; a walk longer than this is not a movie.
constexpr int kMostTopLevelAtoms = 4096;
constexpr QByteArrayView kCreationDateKey("com.apple.quicktime.creationdate");
// The key's value is a UTF-8 string (well-known type 1).
constexpr quint32 kUtf8Type = 1;
// The movie header counts seconds from 1904-01-01 UTC.
constexpr qint64 kSecondsFrom1904To1970 = 2082844800;

struct AtomHeader
{
    QByteArrayView type;
    qint64 headerSize = 0;
    // The whole atom, its header included; nothing when it reaches past what holds it.
    qint64 size = 0;
};

// The atom at the start of bytes, which are what is left of its container (size 0: up to the container's end).
std::optional<AtomHeader> atomAt(QByteArrayView bytes, qint64 remaining)
{
    const std::optional<quint32> size32 = bigEndianAt<quint32>(bytes, 0);
    if (!size32 || bytes.size() < 8)
        return std::nullopt;
    AtomHeader atom{bytes.sliced(4, 4), 8, *size32};
    if (*size32 == 1) {
        const std::optional<quint64> size64 = bigEndianAt<quint64>(bytes, 8);
        if (!size64 || *size64 > quint64(remaining))
            return std::nullopt;
        atom.headerSize = 16;
        atom.size = qint64(*size64);
    } else if (*size32 == 0) {
        atom.size = remaining;
    }
    if (atom.size < atom.headerSize || atom.size > remaining)
        return std::nullopt;
    return atom;
}

// Calls visit with each child atom's type and contents, in order, until it returns false or the bytes stop
// making sense.
void forEachAtom(QByteArrayView bytes, const std::function<bool(QByteArrayView, QByteArrayView)> &visit)
{
    while (!bytes.isEmpty()) {
        const std::optional<AtomHeader> atom = atomAt(bytes, bytes.size());
        if (!atom)
            return;
        if (!visit(atom->type, bytes.sliced(atom->headerSize, atom->size - atom->headerSize)))
            return;
        bytes = bytes.sliced(atom->size);
    }
}

QByteArrayView childAtom(QByteArrayView bytes, QByteArrayView type)
{
    QByteArrayView found;
    bool seen = false;
    forEachAtom(bytes, [&](QByteArrayView childType, QByteArrayView contents) {
        if (childType != type)
            return true;
        found = contents;
        seen = true;
        return false;
    });
    return seen ? found : QByteArrayView();
}

std::optional<CaptureDate> movieHeaderDate(QByteArrayView header)
{
    if (header.isEmpty())
        return std::nullopt;
    // Version 0 keeps 32-bit times, version 1 64-bit ones, after the version and three bytes of flags.
    std::optional<quint64> seconds;
    if (header[0] == 0)
        seconds = bigEndianAt<quint32>(header, 4);
    else if (header[0] == 1)
        seconds = bigEndianAt<quint64>(header, 4);
    // Beyond 2^40 seconds the time is far past any plausible year, and would overflow below.
    if (!seconds || *seconds == 0 || *seconds > (quint64(1) << 40))
        return std::nullopt;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(qint64(*seconds) - kSecondsFrom1904To1970, Qt::UTC);
    if (!isPlausibleCaptureYear(utc.date().year()))
        return std::nullopt;
    return CaptureDate{utc, 0, CaptureDate::Source::quickTimeMovieHeader};
}

// QuickTime's meta atom holds its children directly; the ISO form first has a version and flags.
QByteArrayView metaChildren(QByteArrayView meta)
{
    const QByteArrayView firstType = meta.size() >= 8 ? meta.sliced(4, 4) : QByteArrayView();
    if (firstType == "hdlr" || firstType == "keys" || firstType == "ilst")
        return meta;
    return meta.size() >= 4 ? meta.sliced(4) : QByteArrayView();
}

// The 1-based index the keys atom gives the creation date key: a version and flags, an entry count, then
// entries of a 32-bit size (counting itself), a namespace and the key.
std::optional<quint32> creationDateKeyIndex(QByteArrayView keys)
{
    qint64 at = 8;
    for (quint32 index = 1; at < keys.size(); ++index) {
        const std::optional<quint32> size = bigEndianAt<quint32>(keys, at);
        if (!size || *size < 8 || *size > quint64(keys.size() - at))
            return std::nullopt;
        if (keys.sliced(at + 8, *size - 8) == kCreationDateKey)
            return index;
        at += *size;
    }
    return std::nullopt;
}

// The item list holds one atom per value, its type the key's index; the value is in its data atom: a type
// indicator, a locale, then the bytes.
std::optional<CaptureDate> creationDateValue(QByteArrayView list, quint32 keyIndex)
{
    std::optional<CaptureDate> date;
    forEachAtom(list, [&](QByteArrayView type, QByteArrayView item) {
        if (bigEndianAt<quint32>(type, 0) != keyIndex)
            return true;
        const QByteArrayView data = childAtom(item, "data");
        if (bigEndianAt<quint32>(data, 0) == kUtf8Type && data.size() > 8) {
            if (const std::optional<WrittenTime> written = isoDateTime(data.sliced(8)))
                date = CaptureDate{written->local, written->offsetSeconds, CaptureDate::Source::quickTimeKeys};
        }
        return false;
    });
    return date;
}

std::optional<CaptureDate> keysDate(QByteArrayView meta)
{
    const QByteArrayView children = metaChildren(meta);
    const std::optional<quint32> index = creationDateKeyIndex(childAtom(children, "keys"));
    if (!index)
        return std::nullopt;
    return creationDateValue(childAtom(children, "ilst"), *index);
}

// The contents of the top-level moov atom, or nothing when there is none or it is larger than the bound.
std::optional<QByteArray> movieIndex(const ByteSource &source)
{
    const qint64 fileSize = source.size();
    qint64 at = 0;
    for (int count = 0; count < kMostTopLevelAtoms && at < fileSize; ++count) {
        const QByteArray header = source.read(at, 16);
        const std::optional<AtomHeader> atom = atomAt(header, fileSize - at);
        if (!atom)
            return std::nullopt;
        if (atom->type == "moov") {
            if (atom->size > kLargestMovieIndex)
                return std::nullopt;
            return source.read(at + atom->headerSize, atom->size - atom->headerSize);
        }
        at += atom->size;
    }
    return std::nullopt;
}

} // namespace

std::optional<CaptureDate> quickTimeCaptureDate(const ByteSource &source)
{
    const std::optional<QByteArray> movie = movieIndex(source);
    if (!movie)
        return std::nullopt;
    // Phones keep the keys in moov/meta; FFmpeg writes them in moov/udta/meta.
    if (std::optional<CaptureDate> fromKeys = keysDate(childAtom(*movie, "meta")))
        return fromKeys;
    if (std::optional<CaptureDate> fromKeys = keysDate(childAtom(childAtom(*movie, "udta"), "meta")))
        return fromKeys;
    return movieHeaderDate(childAtom(*movie, "mvhd"));
}

} // namespace tarvane::app
