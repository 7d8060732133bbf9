#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What kind of picture or film a file holds, told from its first bytes, and the kind its name promises. An iPhone
// set to convert photos as it sends them ("Transfer to Mac or PC: Automatic") sends JPEG bytes under a .HEIC name:
// such a copy is not the original the phone listed.
namespace tarvane::app {

enum class ContentKind { heif, jpeg, png, isoMovie, gif, tiff };

// The kind the first bytes of a file (at least 12 of them) show; none when they show none of these (too short, empty,
// another format).
[[nodiscard]] std::optional<ContentKind> contentKindOf(const QByteArray &head);

// The kind a file name's extension promises ("IMG_0001.HEIC" -> heif); none for names whose content is not judged
// (AAE edit files, RAW files, names without an extension).
[[nodiscard]] std::optional<ContentKind> contentKindOfName(const QString &name);

// "JPEG", "HEIF", ...: how a row names a kind.
[[nodiscard]] QString contentKindName(ContentKind kind);

// The kind the bytes show when it is not the one the name promises; none when they agree or either cannot be told.
[[nodiscard]] std::optional<ContentKind> mismatchedContent(const QString &name, const QByteArray &head);

} // namespace tarvane::app
