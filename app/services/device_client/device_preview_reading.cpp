/*
 * Turns the host's getPreview reply into a DevicePreview, checking from the outside in: the map,
 * the status, the picture's bytes and their size, the format, then the sides. The status alone
 * settles whether the answer is a preview, none or an exception, so the picture's keys are read
 * only after an "ok". Each breach of the protocol leaves through malformed, which throws.
 */
#include "app/services/device_client/device_records.h"

#include "app/models/device_access_exception.h"
#include "app/services/device_client/reply_reading.h"
#include "protocol/bridge_protocol.h"

#include <string>
#include <string_view>

namespace tarvane::app::reply {

using namespace Qt::StringLiterals;
namespace key = protocol::key;

namespace {

[[noreturn]] void malformed(const std::string &why)
{
    throw MalformedReplyError("Malformed preview: " + why);
}

int sideAt(const engine::EncodableMap &map, std::string_view name)
{
    const auto *value = find(map, name);
    std::int64_t side = 0;
    if (!value || !value->toInt64(side) || side <= 0)
        malformed("\"" + std::string(name) + "\" is not a positive integer");
    // Compared while still 64 bits wide: narrowed to int first, a side of 4294967297 would become
    // 1 and pass.
    if (side > protocol::kMaxPreviewSide)
        malformed("\"" + std::string(name) + "\" is more than " + std::to_string(protocol::kMaxPreviewSide) + " pixels");
    return static_cast<int>(side);
}

} // namespace

std::optional<DevicePreview> previewOf(const engine::EncodableValue &reply)
{
    const auto *map = reply.getIf<engine::EncodableMap>();
    if (!map)
        malformed("the reply is not a map");
    const std::optional<QString> status = stringAt(*map, key::kStatus);
    if (!status)
        malformed("no \"status\"");
    if (*status == u"none"_s || *status == u"damaged"_s || *status == u"tooLarge"_s)
        return std::nullopt;
    if (*status == u"error"_s)
        throw DeviceAccessException(stringAt(*map, key::kError).value_or(u"no result"_s));
    if (*status != u"ok"_s)
        malformed("unknown status \"" + status->toStdString() + "\"");

    const auto *value = find(*map, key::kPicture);
    const auto *bytes = value ? value->getIf<engine::EncodableBytes>() : nullptr;
    if (!bytes || bytes->empty())
        malformed("\"picture\" is not bytes");
    if (bytes->size() > protocol::kMaxPreviewBytes)
        malformed("\"picture\" is larger than " + std::to_string(protocol::kMaxPreviewBytes) + " bytes");
    const std::string_view view(reinterpret_cast<const char *>(bytes->data()), bytes->size());
    const std::optional<QString> format = stringAt(*map, key::kFormat);
    const std::string_view actual = protocol::previewFormatOf(view);
    // An empty actual is refused by itself, since a reply whose format is an empty text would
    // otherwise match it.
    if (!format || actual.empty() || format->toStdString() != actual)
        malformed("\"format\" does not name the picture's bytes");
    const QSize size(sideAt(*map, key::kWidth), sideAt(*map, key::kHeight));
    // Both arrays are deep copies, so the preview does not depend on the reply map that view
    // points into.
    return DevicePreview(QByteArray(view.data(), qsizetype(view.size())), QByteArray(actual.data(), qsizetype(actual.size())),
                         size);
}

} // namespace tarvane::app::reply
