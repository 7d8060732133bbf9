#pragma once

#include <QByteArrayView>

namespace tarvane::app {

enum class MediaContainer { unknown, jpeg, png, tiff, heif, quickTime };

// How many first bytes containerOf needs to see.
inline constexpr qint64 kContainerHeadSize = 64;

// What a file holds, from its first bytes: a name may lie, and HEIC and MOV share one box structure, told apart
// by the brands of the ftyp box.
[[nodiscard]] MediaContainer containerOf(QByteArrayView head);

} // namespace tarvane::app
