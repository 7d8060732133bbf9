#include "tools/sample_device/sample_iso_media.h"

#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace tarvane::sample {

namespace {

// Movie times count seconds from 1904-01-01 00:00 UTC.
const QDateTime kMovieEpoch(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
constexpr quint32 kTimeScale = 600; // what phones use: divisible by the common frame rates
constexpr quint32 kDuration = 3 * kTimeScale;

QByteArray bigEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray box(const char *type, const QByteArray &content) { return isoBoxHeader(type, 8 + content.size()) + content; }

// Version 0: 32-bit times, so dates up to 2040.
QByteArray movieHeader(const std::optional<QDateTime> &taken)
{
    const quint32 created = taken ? quint32(kMovieEpoch.secsTo(*taken)) : 0;
    QByteArray content = bigEndian32(0) + bigEndian32(created) + bigEndian32(created) + bigEndian32(kTimeScale)
                         + bigEndian32(kDuration) + bigEndian32(0x00010000) /* rate 1.0 */ + bigEndian16(0x0100) /* volume */
                         + QByteArray(10, '\0');
    for (const quint32 value : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) // the unit matrix
        content += bigEndian32(value);
    content += QByteArray(24, '\0') + bigEndian32(1); // preview, poster and selection times; the next track id
    return box("mvhd", content);
}

// "2021-10-03T23:30:00-0400": the local time and offset, as phones write their creation date.
QByteArray creationDateText(const QDateTime &taken)
{
    const int minutes = std::abs(taken.offsetFromUtc()) / 60;
    return (taken.toString(u"yyyy-MM-ddTHH:mm:ss"_s)
            + u"%1%2%3"_s.arg(QString(taken.offsetFromUtc() < 0 ? u'-' : u'+'))
                  .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                  .arg(minutes % 60, 2, 10, QLatin1Char('0')))
        .toUtf8();
}

// QuickTime metadata as phones write it, right in "moov": "meta" (no version and flags in QuickTime's form) holding
// the "mdta" handler, the key table and the item list whose items are named by their key's 1-based index.
QByteArray creationDateMeta(const QDateTime &taken)
{
    const QByteArray handler = box("hdlr", bigEndian32(0) + bigEndian32(0) + "mdta" + QByteArray(12, '\0') + '\0');
    const QByteArray key = "com.apple.quicktime.creationdate";
    const QByteArray keys = box("keys", bigEndian32(0) + bigEndian32(1) + bigEndian32(quint32(8 + key.size())) + "mdta" + key);
    // A value atom: type 1 is UTF-8 text, locale 0 any.
    const QByteArray value = box("data", bigEndian32(1) + bigEndian32(0) + creationDateText(taken));
    const QByteArray item = bigEndian32(quint32(8 + value.size())) + bigEndian32(1) + value;
    return box("meta", handler + keys + box("ilst", item));
}

} // namespace

QByteArray isoBoxHeader(const char *type, qint64 size)
{
    if (size <= 0xFFFFFFFFll)
        return bigEndian32(quint32(size)) + type;
    QByteArray large(8, '\0');
    qToBigEndian(quint64(size), large.data());
    return bigEndian32(1) + type + large;
}

QByteArray movieStart(MovieBrand brand, qint64 size, const std::optional<QDateTime> &taken)
{
    const QByteArray major = brand == MovieBrand::quickTime ? "qt  " : "isom";
    const QList<QByteArray> compatible = brand == MovieBrand::quickTime ? QList<QByteArray>{"qt  "}
                                                                        : QList<QByteArray>{"isom", "mp42"};
    QByteArray header = bigEndian32(quint32(16 + 4 * compatible.size())) + "ftyp" + major + bigEndian32(0);
    for (const QByteArray &compatibleBrand : compatible)
        header += compatibleBrand;
    QByteArray movie = movieHeader(taken);
    if (brand == MovieBrand::quickTime && taken)
        movie += creationDateMeta(*taken);
    const QByteArray withMovie = header + box("moov", movie);
    // Too small a file for the movie box keeps only what fits, as before it had one.
    const QByteArray &start = size - withMovie.size() >= 16 ? withMovie : header;
    const qint64 rest = size - start.size();
    if (rest < 16)
        return start.left(int(std::max<qint64>(size, 0)));
    return start + isoBoxHeader("mdat", rest);
}

} // namespace tarvane::sample
