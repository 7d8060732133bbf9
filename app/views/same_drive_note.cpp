/*
 * Warns in a label about two folders sharing a drive, with the lookup done in the thread pool. The
 * label carries the pair last asked about in a dynamic property: showWhenOnSameDrive uses it to
 * skip a repeated question, lookAndSay to drop an answer that has been overtaken.
 */
#include "app/views/same_drive_note.h"

#include "app/services/destination/same_drive.h"
#include "app/services/pool_call.h"
#include "app/views/detached_call.h"

#include <QLabel>
#include <QPointer>
#include <QThreadPool>

namespace tarvane::app {

namespace {

const char *const kAskedProperty = "sameDriveAsked";

// The strings are taken by value because the coroutine outlives the caller's references.
QCoro::Task<> lookAndSay(QPointer<QLabel> label, QString destination, QString backup, std::function<void()> shown)
{
    const QString asked = destination + u'\n' + backup;
    auto looking = onPool(QThreadPool::globalInstance(), [destination, backup] { return onSameDrive(destination, backup); });
    const bool same = co_await std::move(looking);
    if (!label || label->property(kAskedProperty).toString() != asked || !same)
        co_return;
    label->setText(kSameDriveNote);
    label->show();
    if (shown)
        shown();
}

} // namespace

void showWhenOnSameDrive(QLabel *label, const QString &destination, const QString &backup, std::function<void()> shown)
{
    // With either folder missing the key is empty and the label is only hidden.
    const QString asked = backup.isEmpty() || destination.isEmpty() ? QString() : destination + u'\n' + backup;
    // Screens refresh on every change: the same folders are not looked at again.
    const QVariant before = label->property(kAskedProperty);
    if (before.isValid() && before.toString() == asked)
        return;
    // Stored before the lookup starts, since its answer counts only while this key still matches.
    label->setProperty(kAskedProperty, asked);
    label->hide();
    label->clear();
    if (!asked.isEmpty())
        runDetached(lookAndSay(QPointer<QLabel>(label), destination, backup, std::move(shown)));
}

} // namespace tarvane::app
