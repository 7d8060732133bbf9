/*
 * Reads who holds a device and how a release ended; both readers take the same map, so the holder
 * keys lie beside the status and error keys.
 */
#include "app/models/device_holder.h"

#include "app/models/reply_reading.h"
#include "protocol/bridge_protocol.h"

namespace tarvane::app {

namespace key = protocol::key;

std::optional<DeviceHolder> DeviceHolder::fromMap(const engine::EncodableMap &map)
{
    // This word alone decides whether there is a holder: a program or pid without it is dropped.
    const std::optional<QString> kind = reply::stringAt(map, key::kHolder);
    if (!kind)
        return std::nullopt;
    return DeviceHolder(Fields{
        .kind = HolderKind::fromName(*kind).value_or(HolderKind::unknown),
        .program = reply::stringAt(map, key::kHolderProgram).value_or(QString()),
        .pid = reply::integerAt(map, key::kHolderPid),
        .mount = reply::stringAt(map, key::kHolderMount).value_or(QString()),
    });
}

DeviceRelease DeviceRelease::fromMap(const engine::EncodableMap &map)
{
    const std::optional<QString> status = reply::stringAt(map, key::kStatus);
    std::optional<QString> error = reply::stringAt(map, key::kError);
    if (error && error->isEmpty())
        error.reset();
    // A missing status counts as error too, and the holder is read whatever the status is.
    return DeviceRelease{
        .outcome = (status ? ReleaseOutcome::fromName(*status) : std::nullopt).value_or(ReleaseOutcome::error),
        .holder = DeviceHolder::fromMap(map),
        .error = std::move(error),
    };
}

} // namespace tarvane::app
