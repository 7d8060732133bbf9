#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace tarvane::app {

// Where earlier runs placed files of each name, as the checksum lists they left in the folder say
// (transfer-log-*.sha256, one line per file placed, its path relative to the folder). A file filed by the date it
// was taken is not in the folder of the phone's date, and a rerun must find it without reading it from the phone:
// this names the folders to look in. A name only: the file found there still has to pass the quick check.
struct PlacedIndex {
    // Each folder (below the folder) named by a list, once: a list names each of them for hundreds of files.
    std::vector<QStringList> folders;
    QHash<QByteArray, int> folderIds; // a folder's path as the list writes it -> its place in folders; -1: refused
    // file name -> the folders (their places in folders) that earlier runs placed a file of that name in; a free
    // name (IMG_0001_1.HEIC) is listed under the name its chain starts from as well (see chainStartName)
    QHash<QString, std::vector<int>> foldersByName;

    // The folders where an earlier run placed a file of the name, or a free name after it: those a rerun looks in
    // for the name's chain.
    [[nodiscard]] std::vector<QStringList> foldersOf(const QString &name) const;
    // One line of a checksum list; a line that is not one this program writes (junk, a path that leaves the
    // folder) adds nothing.
    void addLine(QByteArrayView line);
};

// The index of the checksum lists in the opened folder. Bounded: a list is read up to a limit of its own, a line
// longer than any path this program writes is skipped; a list that cannot be read adds nothing. Blocks.
[[nodiscard]] PlacedIndex readPlacedIndex(int folder);

} // namespace tarvane::app
