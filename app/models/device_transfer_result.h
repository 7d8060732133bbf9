#pragma once

#include "app/models/device_holder.h"
#include "app/models/named_enum.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tarvane::app {

struct ObjectOutcomeTraits {
    enum class Value { ok, cancelled, notPermitted, error, changed };
    using enum Value;
    static constexpr std::string_view kTypeName = "ObjectOutcome";
    static constexpr std::array<std::string_view, 5> kNames{"ok", "cancelled", "notPermitted", "error", "changed"};
};

// How a copy or a deletion of one device object ended; the names are the bridge's transfer status words.
// changed: a deletion refused because the object no longer looks as it did when it was copied.
using ObjectOutcome = NamedEnum<ObjectOutcomeTraits>;

// What the host says of one copy of a device object into a staging file. An absent reply, or one whose status
// it does not know, reads as the defaults: error, "no result", hresult 0.
struct CopyResult {
    ObjectOutcome outcome = ObjectOutcome::error;
    std::optional<std::int64_t> bytesWritten{}; // when the reply carries an integer
    // The host's SHA-256 of what the device sent (64 lower-case hex digits); none when missing or not well formed.
    std::optional<QString> sourceDigest{};
    // The device's description of the object in the copy's session, passed back with its deletion; "" for none.
    QString objectStamp{};
    std::int64_t hresult = 0;              // as the host sent it (sign-extended), 0 when it sent none
    QString errorText = QStringLiteral("no result"); // the reply's "error" when it has a non-null one (even "")
    std::optional<DeviceHolder> holder{};  // who holds the device, when that is why it failed

    friend bool operator==(const CopyResult &, const CopyResult &) = default;
};

// What the host says of the deletion of one device object; read as CopyResult is.
struct DeleteResult {
    ObjectOutcome outcome = ObjectOutcome::error;
    std::int64_t hresult = 0;
    QString errorText = QStringLiteral("no result");
    std::optional<DeviceHolder> holder{};

    friend bool operator==(const DeleteResult &, const DeleteResult &) = default;
};

} // namespace tarvane::app
