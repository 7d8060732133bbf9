/*
 * Stamps a screenshot PNG with its capture date by building an XMP packet as text and splicing it
 * in as an iTXt chunk of its own, without decoding the image.
 */
#include "tools/sample_device/sample_screenshot_xmp.h"

#include <QtEndian>

#include <array>

using namespace Qt::StringLiterals;

namespace tarvane::sample {

namespace {

// The CRC-32 every PNG chunk ends with (over its type and data).
quint32 crc32(const QByteArray &bytes)
{
    // Built once, on the first call: entry n is the remainder of byte n after eight shifts, so the
    // loop below handles a byte per lookup.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> values{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    quint32 c = 0xFFFFFFFFu;
    // The cast matters where char is signed: a byte such as 0x89 would otherwise be sign-extended.
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

constexpr qsizetype kSignatureAndHeader = 8 + 4 + 4 + 13 + 4; // the signature, then IHDR: length, type, data, CRC

} // namespace

// The date carries its zone only if taken has an offset or UTC spec, as in
// 2021-06-05T14:03:09+02:00; a local-time value is written without one.
QByteArray screenshotXmp(const QDateTime &taken)
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\"\n"
           "    xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
           "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">\n"
           "   <photoshop:DateCreated>"
           + taken.toString(Qt::ISODate).toUtf8()
           + "</photoshop:DateCreated>\n"
             "   <exif:UserComment>\n"
             "    <rdf:Alt>\n"
             "     <rdf:li xml:lang=\"x-default\">Screenshot</rdf:li>\n"
             "    </rdf:Alt>\n"
             "   </exif:UserComment>\n"
             "  </rdf:Description>\n"
             " </rdf:RDF>\n"
             "</x:xmpmeta>\n"
             "<?xpacket end=\"r\"?>";
}

// Input too short for a header, or without IHDR at offset 12, comes back unchanged.
QByteArray pngWithXmp(const QByteArray &png, const QByteArray &xmp)
{
    if (png.size() < kSignatureAndHeader || png.mid(12, 4) != "IHDR")
        return png;
    // Keyword, then no compression, no language and no translated keyword.
    const QByteArray typeAndData = QByteArray("iTXt") + "XML:com.adobe.xmp" + QByteArray(5, '\0') + xmp;
    // The length field counts the data without the four type bytes, here 22 plus the XMP size,
    // while the CRC covers both.
    const QByteArray chunk = bigEndian32(quint32(typeAndData.size() - 4)) + typeAndData + bigEndian32(crc32(typeAndData));
    // IHDR must stay the first chunk, so the new one goes in at byte 33.
    return png.left(kSignatureAndHeader) + chunk + png.mid(kSignatureAndHeader);
}

} // namespace tarvane::sample
