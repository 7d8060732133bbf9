#pragma once

#include "app/models/device_holder.h"
#include "app/models/named_enum.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tarvane::app {

struct ScanOutcomeTraits {
    enum class Value { ok, accessDenied, noStorage, emptyStorage, error, busy };
    using enum Value;
    static constexpr std::string_view kTypeName = "ScanOutcome";
    static constexpr std::array<std::string_view, 6> kNames{"ok", "accessDenied", "noStorage", "emptyStorage", "error",
                                                            "busy"};
};

// The status of a media scan; the names are the bridge's status words.
using ScanOutcome = NamedEnum<ScanOutcomeTraits>;

// Media counts of a device.
struct MediaSummary {
    std::int64_t photos = 0;
    std::int64_t videos = 0;
    std::int64_t screenshots = 0;
    std::int64_t sidecars = 0;
    std::int64_t totalBytes = 0;
    // Files beside the media that are none (an editing app's .XMP): no transfer takes them.
    std::int64_t others = 0;
    // Of the photos, those that are live photos: their movies are counted among the videos as well. The scan does
    // not know them; the device's listing does, once it is read.
    std::int64_t livePhotos = 0;

    // What a transfer would move: photos, videos and screenshots (sidecars only travel along).
    [[nodiscard]] std::int64_t items() const { return photos + videos + screenshots; }
    // Every file a transfer copies: the items and the sidecars that travel with them.
    [[nodiscard]] std::int64_t files() const { return items() + sidecars; }

    friend bool operator==(const MediaSummary &, const MediaSummary &) = default;
};

// The reply of a media scan.
class DeviceScanResult
{
public:
    struct Fields {
        ScanOutcome outcome = ScanOutcome::error;
        MediaSummary summary{};
        bool dcimFound = false;
        std::int64_t hresult = 0;        // as the host sent it (sign-extended)
        QStringList storageChildren{};     // top-level names of the searched storage
        std::optional<QString> error{};    // none when the host sent none or an empty one
        std::optional<DeviceHolder> holder{}; // who holds the device, with outcome busy
        QString port{};                    // libgphoto2's port of the device; "" when not reached through it
        QString library{};                 // the library that reaches it, "libgphoto2 2.5.30"; "" likewise
        bool counted = true;               // false for a scan of the top of the device, which counts no file

        friend bool operator==(const Fields &, const Fields &) = default;
    };

    explicit DeviceScanResult(Fields fields) : m(std::move(fields)) {}

    [[nodiscard]] ScanOutcome outcome() const { return m.outcome; }
    [[nodiscard]] const MediaSummary &summary() const { return m.summary; }
    [[nodiscard]] bool dcimFound() const { return m.dcimFound; }
    [[nodiscard]] std::int64_t hresult() const { return m.hresult; }
    [[nodiscard]] const QStringList &storageChildren() const { return m.storageChildren; }
    [[nodiscard]] const std::optional<QString> &error() const { return m.error; }
    [[nodiscard]] const std::optional<DeviceHolder> &holder() const { return m.holder; }
    [[nodiscard]] const QString &port() const { return m.port; }
    [[nodiscard]] const QString &library() const { return m.library; }
    // Whether summary() holds the device's counts: a scan of the top of the device only leaves them to the listing.
    [[nodiscard]] bool counted() const { return m.counted; }

    // "outcome=error dcim=false hresult=0x80070005 storageChildren=[DCIM, Books] error=…"
    // (the hresult's low 32 bits as 8 lower-case hex digits; " error=…" only when there is one).
    [[nodiscard]] QString diagnostics() const;

    friend bool operator==(const DeviceScanResult &, const DeviceScanResult &) = default;

private:
    Fields m;
};

} // namespace tarvane::app
