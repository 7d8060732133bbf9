/*
 * Puts into words what keeps a run from starting and what to do about it. startReasons gathers the
 * sentences from the facts it is given, taking the phone's from phoneReason and following each
 * folder problem with the step nextStepFor finds in its wording. That step depends on English
 * phrases in the problem text, so rewording a problem can change the advice.
 */
#include "app/views/start_reasons.h"

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> phoneReason(DeviceStatus status)
{
    switch (status) {
    case DeviceStatus::unknown:
    case DeviceStatus::searching:
    case DeviceStatus::ready: return std::nullopt;
    case DeviceStatus::noDevice: return u"Connect your iPhone or iPad with its cable, unlock it and tap Trust."_s;
    case DeviceStatus::accessDenied:
    case DeviceStatus::noStorage:
    case DeviceStatus::emptyStorage: return u"Unlock your iPhone and tap Trust on it."_s;
    case DeviceStatus::busy: return u"Another program has the iPhone open: close it, then press Refresh."_s;
    case DeviceStatus::error: return u"The iPhone could not be read: unplug it, plug it in again, then press Refresh."_s;
    }
    return std::nullopt;
}

QString withFullStop(const QString &text)
{
    return text.endsWith(u'.') ? text : text + u'.';
}

} // namespace

QString nextStepFor(const QString &problem)
{
    // Some problems say already what to do.
    if (problem.contains(u"choose another"_s, Qt::CaseInsensitive))
        return {};
    // Only the prefix tells the two folders apart; it has to stand at the very start, in this
    // case.
    const bool backup = problem.startsWith(u"Backup folder:"_s);
    const QString another = backup ? u"choose another backup folder"_s : u"choose another folder"_s;
    // The first phrase found decides, so a text holding several gets the advice of the earliest
    // test.
    if (problem.contains(u"is not connected"_s))
        return u"Connect the drive, or "_s + another + u'.';
    if (problem.contains(u"Not enough space"_s) || problem.contains(u"is full"_s))
        return u"Free some room there, choose fewer pictures, or "_s + another + u'.';
    if (problem.contains(u"written"_s))
        return u"Choose a folder you may write to."_s;
    // No known phrase: "choose another folder" becomes "Choose another folder."
    return another.left(1).toUpper() + another.mid(1) + u'.';
}

QStringList startReasons(const StartFacts &facts)
{
    QStringList reasons;
    // A phone still being searched for gives no reason either, so the listing branch has to ask
    // for ready itself.
    if (const std::optional<QString> phone = phoneReason(facts.status))
        reasons << *phone;
    else if (facts.listing && facts.status == DeviceStatus::ready)
        reasons << u"Wait until every photo and video on the iPhone is listed; you can choose pictures meanwhile."_s;
    if (!facts.hasDestination)
        reasons << u"Choose a folder for your photos."_s;
    for (const std::optional<QString> &problem : {facts.destinationProblem, facts.backupProblem}) {
        if (problem) {
            const QString step = nextStepFor(*problem);
            // The full stop keeps the two sentences apart: "The drive is full" becomes "The drive
            // is full. Free some room there, ..."
            reasons << (step.isEmpty() ? withFullStop(*problem) : withFullStop(*problem) + u' ' + step);
        }
    }
    return reasons;
}

} // namespace tarvane::app
