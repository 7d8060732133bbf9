/*
 * Builds a lookup from file names to the folders that the checksum lists in one directory give for
 * them. readPlacedIndex walks the directory, readList cuts a list into lines, and addLine checks a
 * line and records its folder; foldersOf then answers from memory. Folders are stored once and
 * referred to by their position in one vector, so entries there must not be removed or reordered.
 * Lines and lists that fail a check are passed over without an error, so an empty answer can also
 * mean that nothing could be read.
 */
#include "app/services/placed_index.h"

#include "app/services/destination/unique_fd.h"
#include "app/services/free_name.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

constexpr qsizetype kDigestLength = 64;
constexpr qsizetype kLongestLine = 8192;
// A list of a million files is some 100 MB; more than that is not one of ours.
constexpr qint64 kLargestList = qint64(256) * 1024 * 1024;
constexpr std::size_t kLargestChunk = 1 << 20;

bool isDigest(QByteArrayView digits)
{
    return digits.size() == kDigestLength
        && std::ranges::all_of(digits, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

QByteArray unescaped(QByteArrayView path)
{
    QByteArray plain;
    plain.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && i + 1 < path.size()) {
            // Reading in pairs from the left keeps an escaped backslash followed by a plain "n"
            // from turning into a line break.
            plain += path[i + 1] == 'n' ? '\n' : path[i + 1];
            ++i;
        } else {
            plain += path[i];
        }
    }
    return plain;
}

bool isListName(const char *name)
{
    const QByteArrayView view(name);
    return view.startsWith("transfer-log-") && view.endsWith(".sha256");
}

void readList(int folder, const char *name, PlacedIndex &index)
{
    // O_NOFOLLOW refuses a symbolic link under a list's name, and fstat on the open descriptor
    // tests the very file that is read below.
    const UniqueFd file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    QByteArray pending;
    qint64 total = 0;
    QByteArray chunk(static_cast<qsizetype>(kLargestChunk), '\0');
    while (total < kLargestList) {
        const ssize_t count = ::read(file.get(), chunk.data(), kLargestChunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        total += count;
        pending.append(chunk.constData(), count);
        qsizetype start = 0;
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', start)) {
            index.addLine(QByteArrayView(pending).sliced(start, end - start));
            start = end + 1;
        }
        // The unfinished rest stays for the next chunk, so a line cut at a chunk boundary is whole
        // before it is parsed.
        pending.remove(0, start);
        if (pending.size() > kLongestLine)
            pending.clear(); // no line of ours; what follows its end is read again as lines
    }
    index.addLine(pending); // a last line without its line break (a run killed as it wrote it)
}

} // namespace

void PlacedIndex::addLine(QByteArrayView line)
{
    if (line.size() > kLongestLine)
        return;
    const bool escaped = line.startsWith('\\');
    if (escaped)
        line = line.sliced(1);
    // The length test must come first, as first() and sliced() may not reach past the end: 64
    // digits, two spaces and at least one character of path make 67.
    if (line.size() < kDigestLength + 3 || !isDigest(line.first(kDigestLength)) || line.sliced(kDigestLength, 2) != "  ")
        return;
    const QByteArrayView rawPath = line.sliced(kDigestLength + 2);
    const QByteArray plain = escaped ? unescaped(rawPath) : QByteArray();
    const QByteArrayView path = escaped ? QByteArrayView(plain) : rawPath;
    if (path.startsWith('/'))
        return; // a path of ours never leaves the folder
    // Without a slash the position is -1, so the name starts at 0 and the folder is the empty
    // path, kept as an empty list of parts.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArrayView folderPath = slash < 0 ? QByteArrayView() : path.first(slash);
    const QString name = QString::fromUtf8(path.sliced(slash + 1));
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return;
    // A folder is checked and split once, however many files the lists name in it.
    auto known = folderIds.constFind(folderPath.toByteArray());
    if (known == folderIds.cend()) {
        const QString folderText = QString::fromUtf8(folderPath);
        const QStringList parts = folderText.isEmpty() ? QStringList() : folderText.split(u'/');
        const bool refused = std::ranges::any_of(parts, [](const QString &part) {
            return part.isEmpty() || part == u"."_s || part == u".."_s;
        });
        if (!refused)
            folders.push_back(parts);
        // "2024//a" has an empty part and is stored as -1, so later lines below it are refused by
        // the lookup alone; an accepted folder gets the position of the entry just added.
        known = folderIds.insert(folderPath.toByteArray(), refused ? -1 : static_cast<int>(folders.size() - 1));
    }
    const int folder = *known;
    if (folder < 0)
        return;
    // Several lists may name the same file, so a folder already noted under the key is not added
    // twice.
    const auto listUnder = [this, folder](const QString &key) {
        std::vector<int> &ids = foldersByName[key];
        if (std::ranges::find(ids, folder) == ids.end())
            ids.push_back(folder);
    };
    listUnder(name);
    // A rerun asks for the phone's name, which this file's chain starts from when it was placed under a free name.
    if (const QString start = chainStartName(name); start != name)
        listUnder(start);
}

std::vector<QStringList> PlacedIndex::foldersOf(const QString &name) const
{
    std::vector<QStringList> folders;
    for (const QString &start : chainStartsOf(name)) {
        const auto found = foldersByName.constFind(start);
        if (found == foldersByName.cend())
            continue;
        // Different chain starts can lead to the same folder; it is returned once, at the place
        // where it was first found.
        for (const int id : *found) {
            const QStringList &folder = this->folders[static_cast<std::size_t>(id)];
            if (std::ranges::find(folders, folder) == folders.end())
                folders.push_back(folder);
        }
    }
    return folders;
}

PlacedIndex readPlacedIndex(int folder)
{
    PlacedIndex index;
    // Opening "." gives the listing a descriptor of its own, so closedir leaves the caller's
    // folder open, and readList can go on using that one during the walk.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return index;
    DIR *entries = ::fdopendir(listing);
    // A failed fdopendir has not taken the descriptor over, so it is closed here; after success
    // closedir does that.
    if (!entries) {
        ::close(listing);
        return index;
    }
    while (const dirent *entry = ::readdir(entries)) {
        if (isListName(entry->d_name))
            readList(folder, entry->d_name, index);
    }
    ::closedir(entries);
    return index;
}

} // namespace tarvane::app
