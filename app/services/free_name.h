#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvane::app {

// The longest file name, in bytes of UTF-8, that the file systems here take (NAME_MAX, 255 on ext4).
inline constexpr qsizetype kMaxNameBytes = 255;

// The file name itself when it fits kMaxNameBytes, else the same name with the end of its base cut off on a
// character boundary until base and extension fit: "<300 × é>.HEIC" -> "<125 × é>.HEIC".
[[nodiscard]] QString fittedName(const QString &fileName);

// The name a file takes when its own is taken: the counter before the extension, the base shortened when the
// whole would not fit. ("/p/IMG_0001.HEIC", 2) -> "/p/IMG_0001_2.HEIC"; the extension runs from the last "."
// of the file name, and a leading dot alone is no extension (".hidden" -> ".hidden_1", "archive.tar.gz" ->
// "archive.tar_1.gz").
[[nodiscard]] QString freeNameCandidate(const QString &takenPath, quint64 counter);

// The name whose free-name chain a file name may be part of: the name without a counter that freeNameCandidate
// could have put before its extension ("IMG_0001_2.HEIC" -> "IMG_0001.HEIC"), or the name itself when it has none
// ("IMG_0001.HEIC": a counter never starts with 0). A base shortened to fit is not made whole again: see
// chainStartsOf.
[[nodiscard]] QString chainStartName(const QString &fileName);

// The names a chain starting at fileName may be listed under by chainStartName: the name itself, and where the name
// is so long that a free name cuts its base, the cut bases for counters of each length up to a million.
[[nodiscard]] QStringList chainStartsOf(const QString &fileName);

// The name a device file is placed under before any free name: the text after the last "\\", "/" or ":" of its
// device name, so that "..\\..\\x.jpg" and "C:\\x.jpg" both give "x.jpg" and no name can choose another folder; on a
// file system that keeps to Windows's names (FAT, exFAT, NTFS, Windows shares: restrictedNames), each of
// `"*:<>?\\|`, control characters and a trailing dot or space becomes "_", and a name Windows takes for a device
// gets "_" after it ("CON.JPG" -> "CON_.JPG"); then fitted. None when nothing usable is left ("", ".", "..", or a
// name holding a NUL). A name shown with escapes (`escapedName`, see MediaItem::nameEscaped) first has each escaped
// byte replaced by "_" and each "\\x5C" by the backslash it stands for: "\\xFF\\xFE.JPG" gives "__.JPG",
// "a\\x5Cb\\x80.jpg" gives "b_.jpg".
[[nodiscard]] std::optional<QString> placedFileName(const QString &shownName, bool escapedName, bool restrictedNames);

} // namespace tarvane::app
