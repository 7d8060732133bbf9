#pragma once

#include <optional>

namespace tarvane::app {

// The one rule of every copyWith: a given value replaces the field, none keeps it.
template<typename T, typename U>
void applyChange(T &field, const std::optional<U> &change)
{
    if (change)
        field = *change;
}

} // namespace tarvane::app
