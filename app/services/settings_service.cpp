/*
 * Maps AppSettings to and from keys in a QSettings store. load() and save() each open their own
 * store object, so nothing is cached between calls and only the path is shared. Both turn the
 * store's status into a SettingsStoreError through throwOnFailure(). Neither waits on anything, so
 * the work is done on the caller's thread before the task is returned.
 */
#include "app/services/settings_service.h"

#include <QSettings>

#include <memory>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

const QString kDestination = u"destination"_s;
const QString kFolderLayout = u"folderLayout"_s;
const QString kConvertHeicToJpg = u"convertHeicToJpg"_s;
const QString kCopyOnly = u"copyOnly"_s;
const QString kVerifyAll = u"verifyAll"_s;
const QString kBackup = u"backup"_s;

std::unique_ptr<QSettings> openStore(const std::optional<QString> &path)
{
    // A given path is read and written as an INI file on every platform; otherwise the platform's
    // native per-user store is used.
    if (path)
        return std::make_unique<QSettings>(*path, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"Tarvane"_s, u"Tarvane"_s);
}

QString describe(const QSettings &store)
{
    return store.fileName().isEmpty() ? u"the settings store"_s : store.fileName();
}

void throwOnFailure(const QSettings &store, const char *action)
{
    // QSettings reports errors only through status(), so without this check a failed read would
    // look like missing keys and a failed write like success.
    switch (store.status()) {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        throw SettingsStoreError(std::string("Could not ") + action + " the settings: access denied to "
                                 + describe(store).toStdString());
    case QSettings::FormatError:
        throw SettingsStoreError(std::string("Could not ") + action + " the settings: unreadable format in "
                                 + describe(store).toStdString());
    }
}

// Writing one key means storing it before the next is written, so a failure leaves the later keys untouched.
void write(QSettings &store, const QString &key, const QVariant &value)
{
    store.setValue(key, value);
    // setValue() alone only changes memory; sync() forces the write, so that the status checked
    // next covers this key.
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
    throwOnFailure(*store, "load");
    std::optional<QString> destination;
    // Tested with contains() so that an absent key stays nullopt, distinct from a stored empty
    // text.
    if (store->contains(kDestination))
        destination = store->value(kDestination).toString();
    std::optional<QString> layoutName;
    if (store->contains(kFolderLayout))
        layoutName = store->value(kFolderLayout).toString();
    // Absent or empty: no backup folder.
    std::optional<QString> backup;
    if (const QString stored = store->value(kBackup).toString(); !stored.isEmpty())
        backup = stored;
    // An absent copyOnly loads as true, while the other two truth values load as false.
    co_return AppSettings(AppSettings::Fields{
        .destination = std::move(destination),
        .layout = FolderLayout::fromStoredName(layoutName),
        .convertHeicToJpg = store->value(kConvertHeicToJpg, false).toBool(),
        .copyOnly = store->value(kCopyOnly, true).toBool(),
        .verifyAll = store->value(kVerifyAll, false).toBool(),
        .backup = std::move(backup),
    });
}

QCoro::Task<> SettingsService::save(AppSettings settings) const
{
    const auto store = openStore(m_storePath);
    // Without a destination the key is left alone, not removed, so one stored earlier is still
    // returned by the next load().
    if (settings.destination())
        write(*store, kDestination, *settings.destination());
    write(*store, kFolderLayout, settings.layout().name());
    write(*store, kConvertHeicToJpg, settings.convertHeicToJpg());
    write(*store, kCopyOnly, settings.copyOnly());
    write(*store, kVerifyAll, settings.verifyAll());
    // Written even when off, as the empty text: turning the backup off is a choice that lasts too.
    write(*store, kBackup, settings.hasBackup() ? *settings.backup() : QString());
    co_return;
}

} // namespace tarvane::app
