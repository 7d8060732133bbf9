#include "app/models/log_entry.h"

#include "app/models/device_error_text.h"
#include "app/models/phone_path.h"

#include <algorithm>

// The on-screen line of a log entry. The CSV's details are precise and stable for scripts; on screen the same
// facts read as sentences, and the outcome names and HRESULTs stay in the file.

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

const QString kDeleted = u"deleted from device"_s;
const QString kKeptPrefix = u"kept on device ("_s;
const QString kCopyOnlyReason = u"copy-only mode"_s;
const QString kFoundByQuickCheck = u"already at the destination (same name, size and date)"_s;
const QString kCopyFailedPrefix = u"copy failed: "_s;
// Staging files carry this folder's name in their rows; on screen it is said what the folder is.
const QString kStagingPrefix = u".tarvane_staging/"_s;

// A detail's first clause and what follows it ("kept on device (copy-only mode); the phone sent ..."), split at
// the first "; " outside parentheses.
std::pair<QString, QString> splitFirstClause(const QString &detail)
{
    int depth = 0;
    for (qsizetype i = 0; i + 1 < detail.size(); ++i) {
        const QChar c = detail[i];
        depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
        if (depth == 0 && c == u';' && detail[i + 1] == u' ')
            return {detail.left(i), detail.mid(i)};
    }
    return {detail, {}};
}

// What became of the original, as the first clause of a placed file's detail tells it.
struct Fate {
    bool deleted = false;
    bool kept = false;
    QString reason{}; // why it was kept, beyond the copy-only mode; or the clause itself when it is neither
};

Fate fateOf(const QString &clause)
{
    if (clause == kDeleted)
        return {.deleted = true};
    if (clause == kFoundByQuickCheck)
        return {.kept = true};
    if (clause.startsWith(kKeptPrefix) && clause.endsWith(u')')) {
        const QString reason = clause.sliced(kKeptPrefix.size(), clause.size() - kKeptPrefix.size() - 1);
        return {.kept = true, .reason = reason == kCopyOnlyReason ? QString() : plainDeviceErrors(reason)};
    }
    return {.reason = plainDeviceErrors(clause)};
}

QString keptOnPhone(const Fate &fate)
{
    return fate.reason.isEmpty() ? u"kept on the phone"_s : u"kept on the phone ("_s + fate.reason + u')';
}

QString fileNameOf(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString placedWords(LogOutcome outcome, const Fate &fate, const QString &placedName)
{
    if (!fate.deleted && !fate.kept) // a detail this screen does not know: shown as it is
        return fate.reason;
    switch (outcome) {
    case LogOutcome::moved:
        return u"Moved"_s;
    case LogOutcome::alreadyPresent:
        if (fate.deleted)
            return u"Already in the folder, deleted from the phone"_s;
        return fate.reason.isEmpty() ? u"Already in the folder"_s : u"Already in the folder, "_s + keptOnPhone(fate);
    case LogOutcome::renamed:
        if (fate.deleted)
            return u"Moved as "_s + placedName;
        return u"Copied as "_s + placedName + u", "_s + keptOnPhone(fate);
    default:
        return u"Copied, "_s + keptOnPhone(fate);
    }
}

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

QString LogEntry::toDisplayLine() const
{
    QString name = m.source;
    if (name.startsWith(u'/'))
        name = phonePath(name); // a device file or folder the listing could not read
    if (m.outcome == LogOutcome::note && name.startsWith(kStagingPrefix))
        name = name.sliced(kStagingPrefix.size()) + u", in the staging folder (.tarvane_staging)"_s;
    return name + u" - "_s + toDisplayWords();
}

QString LogEntry::toDisplayWords() const
{
    switch (m.outcome) {
    case LogOutcome::failed: {
        const QString reason = m.detail.startsWith(kCopyFailedPrefix) ? m.detail.sliced(kCopyFailedPrefix.size()) : m.detail;
        return u"Failed: "_s + plainDeviceErrors(reason);
    }
    case LogOutcome::note:
        return capitalised(m.detail);
    case LogOutcome::converted:
    case LogOutcome::notConverted:
        return capitalised(plainDeviceErrors(m.detail));
    default:
        break;
    }
    auto [first, rest] = splitFirstClause(m.detail);
    rest.remove(kFiledByPhoneDateClause);
    return placedWords(m.outcome, fateOf(first), fileNameOf(m.target.value_or(QString()))) + plainDeviceErrors(rest);
}

} // namespace tarvane::app
