/*
 * Keeps the settings in a QSettings store that each call opens afresh, so calls share nothing but
 * the path. Loading checks the store's status before reading any key; saving passes each key
 * through write, which stores and checks it before the next. Both turn a bad status into a
 * SettingsStoreError. whyNotWritable only looks at the file and its folders, so a save it lets
 * through can still fail.
 */
#include "app/services/settings_service.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

// These names are what is stored: renaming one makes load treat the value saved under the old name
// as missing.
const QString kDestination = u"destination"_s;
const QString kFolderLayout = u"folderLayout"_s;
const QString kConvertHeicToJpg = u"convertHeicToJpg"_s;
const QString kCopyOnly = u"copyOnly"_s;
const QString kVerifyAll = u"verifyAll"_s;
const QString kBackup = u"backup"_s;

// Returned by pointer because a QSettings can be neither copied nor moved.
std::unique_ptr<QSettings> openStore(const std::optional<QString> &path)
{
    if (path)
        return std::make_unique<QSettings>(*path, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"Tarvane"_s, u"Tarvane"_s);
}

QString describe(const QSettings &store)
{
    return store.fileName().isEmpty() ? u"the settings store"_s : store.fileName();
}

// The toolkit says only "access denied"; what the user can act on is named where it is known.
QString accessProblem(const QString &file)
{
    const QFileInfo info(file);
    if (info.isDir())
        return u"it is a folder, not a file"_s;
    // The home folder's owner stands for the current user. Where the system gives no owner name,
    // the plain text below is used.
    if (info.exists() && !info.owner().isEmpty() && info.ownerId() != QFileInfo(QDir::homePath()).ownerId())
        return u"access denied (the file belongs to %1)"_s.arg(info.owner());
    return u"access denied"_s;
}

// action is a verb that completes "Could not ... the settings", such as "read" or "save".
void throwOnFailure(const QSettings &store, const char *action)
{
    switch (store.status()) {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        throw SettingsStoreError(u"Could not %1 the settings in %2: %3"_s
                                     .arg(QString::fromUtf8(action), describe(store), accessProblem(store.fileName()))
                                     .toStdString());
    case QSettings::FormatError:
        throw SettingsStoreError(u"Could not %1 the settings in %2: its format is unreadable"_s
                                     .arg(QString::fromUtf8(action), describe(store))
                                     .toStdString());
    }
}

// Writing one key means storing it before the next is written, so a failure leaves the later keys untouched.
void write(QSettings &store, const QString &key, const QVariant &value)
{
    store.setValue(key, value);
    // setValue alone changes only the copy in memory; sync writes it out and updates the status
    // checked next.
    store.sync();
    throwOnFailure(store, "save");
}

} // namespace

SettingsService::SettingsService(std::optional<QString> storePath)
    : m_storePath(std::move(storePath))
{
}

QCoro::Task<AppSettings> SettingsService::load() const
{
    const auto store = openStore(m_storePath);
    // Checked before any key is read: an unreadable store would otherwise look like one with every
    // key missing, and the defaults would pass for the user's choices.
    throwOnFailure(*store, "read");
    std::optional<QString> destination;
    // Tested with contains, so a stored empty text stays distinct from no destination at all.
    if (store->contains(kDestination))
        destination = store->value(kDestination).toString();
    std::optional<QString> layoutName;
    if (store->contains(kFolderLayout))
        layoutName = store->value(kFolderLayout).toString();
    // Absent or empty: no backup folder.
    std::optional<QString> backup;
    if (const QString stored = store->value(kBackup).toString(); !stored.isEmpty())
        backup = stored;
    co_return AppSettings(AppSettings::Fields{
        .destination = std::move(destination),
        .layout = FolderLayout::fromStoredName(layoutName),
        .convertHeicToJpg = store->value(kConvertHeicToJpg, false).toBool(),
        .copyOnly = store->value(kCopyOnly, true).toBool(),
        .verifyAll = store->value(kVerifyAll, false).toBool(),
        .backup = std::move(backup),
    });
}

std::optional<QString> SettingsService::whyNotWritable() const
{
    const auto store = openStore(m_storePath);
    const QString file = store->fileName();
    // Without a file name there is nothing to inspect, so a save may be tried.
    if (file.isEmpty())
        return std::nullopt;
    const QFileInfo info(file);
    if (info.exists()) {
        if (info.isDir() || !info.isWritable())
            return u"The settings in %1 cannot be saved: %2"_s.arg(file, accessProblem(file));
        return std::nullopt;
    }
    // The file is made on the first save, with any folders above it: the nearest folder that exists must take it.
    QFileInfo above(info.absolutePath());
    // For /a/b/c/s.ini with only /a present, this climbs from /a/b/c to /a/b to /a. The last two
    // conditions end the climb at a root, or where a path is its own parent.
    while (!above.exists() && !above.isRoot() && above.absoluteFilePath() != above.absolutePath())
        above = QFileInfo(above.absolutePath());
    // The nearest existing entry may also be a plain file, under which no folder can be made.
    if (!above.isDir() || !above.isWritable())
        return u"The settings in %1 cannot be saved: %2 cannot be written"_s.arg(file, QDir::toNativeSeparators(above.absoluteFilePath()));
    return std::nullopt;
}

QCoro::Task<> SettingsService::save(AppSettings settings) const
{
    const auto store = openStore(m_storePath);
    // With no destination the key is left alone, so one saved earlier stays in the store.
    if (settings.destination())
        write(*store, kDestination, *settings.destination());
    write(*store, kFolderLayout, settings.layout().name());
    write(*store, kConvertHeicToJpg, settings.convertHeicToJpg());
    write(*store, kCopyOnly, settings.copyOnly());
    write(*store, kVerifyAll, settings.verifyAll());
    // Written even when off, as the empty text: turning the backup off is a choice that lasts too.
    write(*store, kBackup, settings.hasBackup() ? *settings.backup() : QString());
    // Nothing is awaited; this makes the function a coroutine, so a throw from write reaches the
    // caller through the task.
    co_return;
}

} // namespace tarvane::app
