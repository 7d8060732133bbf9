#pragma once

#include <QString>

namespace tarvane::app {

// The text with invisible break points (zero-width spaces) after path separators and inside long runs
// without a space, so a word-wrapping label can wrap a long folder path instead of cutting it off:
// "/home/anna/Pictures" wraps after any "/"; a 60-character name wraps every kLongestRun characters.
[[nodiscard]] QString withWrapPoints(const QString &text);

inline constexpr int kLongestRun = 24;

} // namespace tarvane::app
