#include "app/services/free_name.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

// Where a file name's extension starts; a leading dot alone is no extension.
qsizetype extensionStart(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? dot : fileName.size();
}

// base + tail, the base cut after its last whole character that still lets the whole fit kMaxNameBytes.
// A tail that leaves no room at all is not cut into: the file system then refuses the name, and the file fails.
QString fitted(const QString &base, const QString &tail)
{
    const qsizetype room = kMaxNameBytes - tail.toUtf8().size();
    if (room <= 0 || base.toUtf8().size() <= room)
        return base + tail;
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < base.size()) {
        const char16_t unit = base.at(end).unicode();
        const bool pair = QChar::isHighSurrogate(unit) && end + 1 < base.size() && base.at(end + 1).isLowSurrogate();
        // UTF-8 bytes of this character; a lone surrogate is written as U+FFFD, three bytes.
        const qsizetype size = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (bytes + size > room)
            break;
        bytes += size;
        end += pair ? 2 : 1;
    }
    return base.left(end) + tail;
}

// The characters FAT, exFAT and Windows refuse in a name, each made "_".
QString withoutRefusedCharacters(QString name)
{
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"\"*:<>?\\|").contains(c))
            c = u'_';
    }
    // A trailing dot or space is dropped by those systems: the name would not be the one asked for.
    for (qsizetype i = name.size() - 1; i >= 0 && (name.at(i) == u'.' || name.at(i) == u' '); --i)
        name[i] = u'_';
    // Windows opens CON, NUL, COM1, ... as devices, whatever follows their first dot: "CON.JPG" becomes "CON_.JPG".
    static const QRegularExpression device(uR"(^(CON|PRN|AUX|NUL|COM[0-9\x{B9}\x{B2}\x{B3}]|LPT[0-9\x{B9}\x{B2}\x{B3}]) *(?=\.|$))"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch found = device.match(name); found.hasMatch())
        name.insert(found.capturedEnd(1), u'_');
    return name;
}

// A name whose bytes were not all valid text (see MediaItem::nameEscaped) with each escaped byte as "_" and each
// escaped backslash as the backslash it is.
QString withEscapesReplaced(const QString &escaped)
{
    QString name;
    name.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QStringView rest = QStringView(escaped).mid(i);
        if (rest.startsWith(u"\\x5C")) {
            name.append(u'\\');
            i += 3;
        } else if (rest.startsWith(u"\\x") && rest.size() >= 4) {
            name.append(u'_');
            i += 3;
        } else if (rest.startsWith(u"\\u") && rest.size() >= 6) {
            name.append(u'_');
            i += 5;
        } else {
            name.append(escaped[i]);
        }
    }
    return name;
}

} // namespace

std::optional<QString> placedFileName(const QString &shownName, bool escapedName, bool restrictedNames)
{
    const QString deviceName = escapedName ? withEscapesReplaced(shownName) : shownName;
    const qsizetype cut = std::max({deviceName.lastIndexOf(u'\\'), deviceName.lastIndexOf(u'/'), deviceName.lastIndexOf(u':')});
    QString name = deviceName.mid(cut + 1);
    // A NUL would cut the path short at the operating system and place the file under another name.
    if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(QChar(u'\0')))
        return std::nullopt;
    if (restrictedNames)
        name = withoutRefusedCharacters(std::move(name));
    return fittedName(name);
}

QString fittedName(const QString &fileName)
{
    const qsizetype dot = extensionStart(fileName);
    return fitted(fileName.left(dot), fileName.mid(dot));
}

QString freeNameCandidate(const QString &takenPath, quint64 counter)
{
    const qsizetype nameStart = takenPath.lastIndexOf(u'/') + 1;
    const QString name = takenPath.mid(nameStart);
    const qsizetype dot = extensionStart(name);
    return takenPath.left(nameStart) + fitted(name.left(dot), u'_' + QString::number(counter) + name.mid(dot));
}

QString chainStartName(const QString &fileName)
{
    const qsizetype dot = extensionStart(fileName);
    qsizetype digits = dot;
    while (digits > 0 && fileName.at(digits - 1).isDigit() && fileName.at(digits - 1).unicode() < 0x80)
        --digits;
    // "_<counter>" after a base of at least one character; a counter is written without leading zeros.
    if (digits == dot || digits < 2 || fileName.at(digits - 1) != u'_' || fileName.at(digits) == u'0')
        return fileName;
    return fileName.left(digits - 1) + fileName.mid(dot);
}

QStringList chainStartsOf(const QString &fileName)
{
    QStringList starts{fileName};
    // A counter of up to 7 digits and its "_" fit beside any base that leaves them this much room.
    if (fileName.toUtf8().size() <= kMaxNameBytes - 8)
        return starts;
    for (quint64 counter = 1; counter <= 1'000'000; counter *= 10) {
        const QString start = chainStartName(freeNameCandidate(fileName, counter));
        if (!starts.contains(start))
            starts.append(start);
    }
    return starts;
}

} // namespace tarvane::app
