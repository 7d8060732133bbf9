/*
 * Cuts the TIFF data out of a HEIF Exif item and, for upright pixels, overwrites its orientation
 * in place. exifTiffFromHeifItem checks the lengths and header first, and resetOrientation relies
 * on the eight bytes this guarantees. Data it cannot follow is left as it is from there on.
 */
#include "app/services/exif_block.h"

#include <QtEndian>


namespace tarvane::app {

namespace {

constexpr quint16 kOrientationTag = 0x0112;
constexpr quint16 kShortType = 3;
constexpr qsizetype kEntrySize = 12;

class TiffBytes
{
public:
    explicit TiffBytes(QByteArray &bytes) : m_bytes(bytes), m_bigEndian(bytes.startsWith("MM")) {}

    // The reads and writes below check nothing themselves, so their callers must know the range is
    // there.
    bool has(qsizetype offset, qsizetype count) const { return offset >= 0 && count >= 0 && offset + count <= m_bytes.size(); }

    quint16 read16(qsizetype offset) const
    {
        const auto *at = reinterpret_cast<const uchar *>(m_bytes.constData() + offset);
        return m_bigEndian ? qFromBigEndian<quint16>(at) : qFromLittleEndian<quint16>(at);
    }

    quint32 read32(qsizetype offset) const
    {
        const auto *at = reinterpret_cast<const uchar *>(m_bytes.constData() + offset);
        return m_bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at);
    }

    void write16(qsizetype offset, quint16 value)
    {
        auto *at = reinterpret_cast<uchar *>(m_bytes.data() + offset);
        m_bigEndian ? qToBigEndian(value, at) : qToLittleEndian(value, at);
    }

private:
    QByteArray &m_bytes;
    bool m_bigEndian;
};

bool isTiffHeader(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4));
}

// The orientation lives in the first folder (IFD0); a value is stored inline for a single SHORT.
void resetOrientation(QByteArray &tiff)
{
    TiffBytes bytes(tiff);
    const qsizetype folder = bytes.read32(4);
    if (!bytes.has(folder, 2))
        return;
    const quint16 entries = bytes.read16(folder);
    for (quint16 index = 0; index < entries; ++index) {
        // Entries follow the two-byte count: with the folder at 8, entry 1 starts at 8 + 2 + 12 =
        // 22.
        const qsizetype entry = folder + 2 + index * kEntrySize;
        if (!bytes.has(entry, kEntrySize))
            return;
        // Tag, type and count take 2 + 2 + 4 bytes, so the value sits at entry + 8.
        if (bytes.read16(entry) == kOrientationTag && bytes.read16(entry + 2) == kShortType && bytes.read32(entry + 4) == 1)
            bytes.write16(entry + 8, 1);
    }
}

} // namespace

QByteArray exifTiffFromHeifItem(const QByteArray &item)
{
    if (item.size() < 4)
        return {};
    const quint32 headerOffset = qFromBigEndian<quint32>(item.constData());
    // The offset counts from after its own four bytes: 6 puts the header at byte 10. An offset
    // equal to the remaining size passes here but leaves an empty result, which the next check
    // turns away.
    if (headerOffset > quint32(item.size() - 4))
        return {};
    QByteArray tiff = item.mid(4 + qsizetype(headerOffset));
    if (tiff.size() < 8 || !isTiffHeader(tiff))
        return {};
    return tiff;
}

QByteArray uprightExifFromHeifItem(const QByteArray &item)
{
    QByteArray tiff = exifTiffFromHeifItem(item);
    if (!tiff.isEmpty())
        resetOrientation(tiff);
    return tiff;
}

} // namespace tarvane::app
