#pragma once

#include "app/models/named_enum.h"

namespace tarvane::app {

struct DeleteModeTraits {
    enum class Value { unknown, allowed, refused };
    using enum Value;
    static constexpr std::string_view kTypeName = "DeleteMode";
    static constexpr std::array<std::string_view, 3> kNames{"unknown", "allowed", "refused"};
};

// What a run has learned about deleting on its device: unknown asks permission before each deletion,
// allowed deletes without asking (a deletion has succeeded), refused deletes nothing more.
using DeleteMode = NamedEnum<DeleteModeTraits>;

} // namespace tarvane::app
