#include "app/services/capture_date/media_container.h"

#include "app/services/capture_date/big_endian.h"

#include <array>

namespace tarvane::app {

namespace {

// Brands of still pictures and picture sequences in the HEIF family.
constexpr std::array<QByteArrayView, 10> kHeifBrands{"heic", "heix", "heim", "heis", "hevc",
                                                     "hevx", "mif1", "msf1", "avif", "avis"};
// Atoms a QuickTime movie without an ftyp box can start with.
constexpr std::array<QByteArrayView, 5> kBareMovieAtoms{"moov", "mdat", "wide", "free", "skip"};

bool isHeifBrand(QByteArrayView brand)
{
    for (QByteArrayView heif : kHeifBrands)
        if (brand == heif)
            return true;
    return false;
}

// ftyp: a major brand, a minor version, then compatible brands to the box's end.
MediaContainer boxContainer(QByteArrayView head)
{
    const qint64 boxSize = qMin<qint64>(bigEndianAt<quint32>(head, 0).value_or(0), head.size());
    if (isHeifBrand(head.sliced(8, 4)))
        return MediaContainer::heif;
    for (qint64 at = 16; at + 4 <= boxSize; at += 4)
        if (isHeifBrand(head.sliced(at, 4)))
            return MediaContainer::heif;
    return MediaContainer::quickTime;
}

} // namespace

MediaContainer containerOf(QByteArrayView head)
{
    if (head.startsWith("\xff\xd8\xff"))
        return MediaContainer::jpeg;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return MediaContainer::png;
    if (head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4)))
        return MediaContainer::tiff;
    if (head.size() >= 12 && head.sliced(4, 4) == "ftyp")
        return boxContainer(head);
    if (head.size() >= 8)
        for (QByteArrayView atom : kBareMovieAtoms)
            if (head.sliced(4, 4) == atom)
                return MediaContainer::quickTime;
    return MediaContainer::unknown;
}

} // namespace tarvane::app
