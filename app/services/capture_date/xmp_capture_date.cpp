/*
 * Streams through an XMP packet and picks out its capture date. Attributes and elements both go
 * through note(), which files a readable date under one of two properties. Reading stops as soon
 * as DateCreated is found, while a CreateDate is only held in reserve until the packet ends or
 * breaks.
 */
#include "app/services/capture_date/xmp_capture_date.h"

#include <QXmlStreamReader>

namespace tarvane::app {

namespace {

// A date is a few dozen characters; longer text is not one and is not kept.
constexpr qsizetype kLongestDateText = 64;

struct Property
{
    QStringView namespaceUri;
    QStringView name;

    [[nodiscard]] bool names(QStringView uri, QStringView local) const { return uri == namespaceUri && local == name; }
};

constexpr Property kDateCreated{u"http://ns.adobe.com/photoshop/1.0/", u"DateCreated"};
constexpr Property kCreateDate{u"http://ns.adobe.com/xap/1.0/", u"CreateDate"};

std::optional<WrittenTime> parsed(QStringView text)
{
    if (text.size() > kLongestDateText)
        return std::nullopt;
    return isoDateTime(text.toLatin1());
}

} // namespace

std::optional<WrittenTime> captureDateInXmp(QByteArrayView packet)
{
    std::optional<WrittenTime> dateCreated;
    std::optional<WrittenTime> createDate;
    auto note = [&](QStringView uri, QStringView name, QStringView text) {
        // An unreadable date leaves its slot empty, so a later occurrence of the same property can
        // still fill it.
        if (!dateCreated && kDateCreated.names(uri, name))
            dateCreated = parsed(text);
        else if (!createDate && kCreateDate.names(uri, name))
            createDate = parsed(text);
    };

    QXmlStreamReader reader(packet.toByteArray());
    while (!dateCreated && !reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute &attribute : reader.attributes())
            note(attribute.namespaceUri(), attribute.name(), attribute.value());
        if (kDateCreated.names(reader.namespaceUri(), reader.name())
            || kCreateDate.names(reader.namespaceUri(), reader.name())) {
            // Copied because reading the element's text moves the reader on, and the views it
            // returned do not outlast that.
            const QString uri = reader.namespaceUri().toString();
            const QString name = reader.name().toString();
            const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
            note(uri, name, text);
        }
    }
    return dateCreated ? dateCreated : createDate;
}

} // namespace tarvane::app
