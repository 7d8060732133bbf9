/*
 * Reads the mount table whole, splits it into lines and then into fields at single spaces, and
 * undoes the octal escapes only after the split, so an escaped space in a path cannot shift the
 * fields behind it.
 */
#include "app/services/mount_table.h"

#include <QFile>
#include <QList>

using namespace Qt::StringLiterals;

namespace tarvane::app {

QString unescapedMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            // At index 1 of "a\040b" this reads "040", octal for 32, a space; the index then skips
            // the three digits.
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

std::vector<MountEntry> parseMountTable(const QByteArray &text)
{
    std::vector<MountEntry> mounts;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Ten fields is a line without optional ones; the empty piece after the last line break
        // drops out here too.
        if (fields.size() < 10)
            continue;
        mounts.push_back({.device = QString::fromLatin1(fields.at(2)),
                          .root = unescapedMountField(fields.at(3)),
                          .mountPoint = unescapedMountField(fields.at(4))});
    }
    return mounts;
}

std::vector<MountEntry> readMountTable()
{
    QFile file(u"/proc/self/mountinfo"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseMountTable(file.readAll());
}

} // namespace tarvane::app
