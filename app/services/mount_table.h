#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The system's table of what is mounted where (/proc/self/mountinfo).
namespace tarvane::app {

// One line of the table: which file system (its device, "8:1"), which of its folders (a bind mount shows one below
// the file system's root) and where.
struct MountEntry {
    QString device{};
    QString root{};
    QString mountPoint{};
};

// The tables write a space as "\040", a tab as "\011", a backslash as "\134": "a\040b" -> "a b".
[[nodiscard]] QString unescapedMountField(const QByteArray &field);

// Parses mountinfo's text ("36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw"), in its order.
[[nodiscard]] std::vector<MountEntry> parseMountTable(const QByteArray &text);
// The entries of /proc/self/mountinfo; none where it cannot be read.
[[nodiscard]] std::vector<MountEntry> readMountTable();

} // namespace tarvane::app
