#pragma once

#include "app/models/named_enum.h"

#include <QStringView>

namespace tarvane::app {

struct MediaKindTraits {
    enum class Value { photo, screenshot, video, sidecar, other };
    using enum Value;
    static constexpr std::string_view kTypeName = "MediaKind";
    static constexpr std::array<std::string_view, 5> kNames{"photo", "screenshot", "video", "sidecar", "other"};
};

// The class of a device file, from its extension.
class MediaKind : public NamedEnum<MediaKindTraits, MediaKind>
{
public:
    using NamedEnum::NamedEnum;

    // By the text after the last dot, in lower case: IMG_1.HEIC → photo, clip.mp4.aae → sidecar,
    // ".png" → screenshot, README and "name." → other.
    [[nodiscard]] static MediaKind fromFileName(QStringView name);

    // photo or screenshot: a picture that leads its group.
    [[nodiscard]] constexpr bool isStill() const { return value() == photo || value() == screenshot; }
};

} // namespace tarvane::app
