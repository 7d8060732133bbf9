#include "app/services/content_kind.h"

#include <array>
#include <string_view>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

// The major brands of an ISO base media "ftyp" box that HEIF pictures carry (HEIC and its sequences, AVIF, the
// generic image brands).
constexpr std::array<std::string_view, 12> kHeifBrands{"heic", "heix", "hevc", "hevx", "heim", "heis",
                                                        "hevm", "hevs", "mif1", "msf1", "avif", "avis"};

} // namespace

std::optional<ContentKind> contentKindOf(const QByteArray &head)
{
    if (head.startsWith("\xFF\xD8\xFF"))
        return ContentKind::jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return ContentKind::png;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return ContentKind::gif;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return ContentKind::tiff;
    if (head.size() < 12)
        return std::nullopt;
    const QByteArray box = head.mid(4, 4);
    if (box == "ftyp") {
        const std::string_view brand(head.constData() + 8, 4);
        for (const std::string_view heif : kHeifBrands) {
            if (brand == heif)
                return ContentKind::heif;
        }
        return ContentKind::isoMovie; // qt, isom, mp41, mp42, M4V and the other film brands
    }
    // QuickTime films written without an ftyp box start with one of their top-level atoms.
    if (box == "moov" || box == "mdat" || box == "wide" || box == "free" || box == "skip")
        return ContentKind::isoMovie;
    return std::nullopt;
}

std::optional<ContentKind> contentKindOfName(const QString &name)
{
    const QString extension = name.mid(name.lastIndexOf(u'.') + 1).toLower();
    if (name.lastIndexOf(u'.') < 0)
        return std::nullopt;
    if (extension == u"heic"_s || extension == u"heif"_s)
        return ContentKind::heif;
    if (extension == u"jpg"_s || extension == u"jpeg"_s)
        return ContentKind::jpeg;
    if (extension == u"png"_s)
        return ContentKind::png;
    if (extension == u"mov"_s || extension == u"mp4"_s || extension == u"m4v"_s)
        return ContentKind::isoMovie;
    if (extension == u"gif"_s)
        return ContentKind::gif;
    return std::nullopt; // AAE, DNG (a TIFF that is also RAW), TIFF: not judged
}

QString contentKindName(ContentKind kind)
{
    switch (kind) {
    case ContentKind::heif: return u"HEIF"_s;
    case ContentKind::jpeg: return u"JPEG"_s;
    case ContentKind::png: return u"PNG"_s;
    case ContentKind::isoMovie: return u"MPEG-4/QuickTime"_s;
    case ContentKind::gif: return u"GIF"_s;
    case ContentKind::tiff: return u"TIFF"_s;
    }
    return {};
}

std::optional<ContentKind> mismatchedContent(const QString &name, const QByteArray &head)
{
    const std::optional<ContentKind> promised = contentKindOfName(name);
    const std::optional<ContentKind> found = contentKindOf(head);
    if (!promised || !found || *promised == *found)
        return std::nullopt;
    return found;
}

} // namespace tarvane::app
