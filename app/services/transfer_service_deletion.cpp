/*
 * Settles for one placed file whether its original is deleted, and carries the deletion out over
 * the channel. The tests run in a fixed order, the settings first, then the sizes, then what is
 * known of the device, and a request goes out only when they have all passed. m_deleteMode carries
 * what one call learns to the next: a refusal stops further requests, and a success spares later
 * files the permission query.
 */
#include "app/services/transfer_service.h"

#include "app/services/bridge_reply.h"
#include "app/services/transfer_service_parts.h"
#include "app/services/wpd_channel.h"
#include "engine/bridge_error.h"

#include <algorithm>

// Whether a placed file's original leaves the device, and asking the device to delete it.

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

// Published once as a state message by refuseDeletion; the texts below go into the Decision of a
// single file.
const QString kDeletionRefused = u"This device does not allow deletion - copying only; originals stay on the device."_s;

const QString kDeletedFromDevice = u"deleted from device"_s;
const QString kKeptCopyOnly = u"kept on device (copy-only mode)"_s;
const QString kKeptNotPermitted = u"kept on device (deletion not permitted)"_s;
const QString kKeptSizeUnknown = u"kept on device (size not reported by the device)"_s;
const QString kKeptGroupSizeUnknown = u"kept on device (a file of its group has no size reported by the device)"_s;

QString deleteFailed(const QString &reason)
{
    return u"kept on device (delete failed: "_s + reason + u')';
}

} // namespace

// The index must lie within the unit, as it is not checked. The arguments are references, so they
// must outlive the task.
QCoro::Task<TransferService::Decision> TransferService::decideDeletion(const DeviceInfo &device, const AppSettings &settings,
                                                                       const std::vector<PlacedFile> &unit,
                                                                       std::size_t index)
{
    const PlacedFile &file = unit[index];
    if (settings.copyOnly())
        co_return Decision{false, kKeptCopyOnly};
    // Tested before the whole unit so that the reason fits the file: with sizes 0 and 5000, the
    // first file gets kKeptSizeUnknown and the second kKeptGroupSizeUnknown.
    if (!sizeVouched(file.item()))
        co_return Decision{false, kKeptSizeUnknown};
    // A size the device cannot vouch for could hide a copy cut short: the whole unit stays on the device.
    if (!std::all_of(unit.begin(), unit.end(), [](const PlacedFile &placed) { return sizeVouched(placed.item()); }))
        co_return Decision{false, kKeptGroupSizeUnknown};
    co_return co_await deleteFromDevice(device, file.item());
}

QCoro::Task<TransferService::Decision> TransferService::deleteFromDevice(const DeviceInfo &device, const MediaItem &item)
{
    if (m_deleteMode == DeleteMode::refused)
        co_return Decision{false, kKeptNotPermitted};

    // Filled in the handler alone. Every path through the try block returns, so it holds a text
    // whenever the last co_return is reached.
    std::optional<QString> bridgeFailure;
    try {
        if (m_deleteMode == DeleteMode::unknown) {
            const std::optional<bool> permitted = co_await m_channel.canDelete(device.id(), item.objectId());
            // Only a plain false stops here. An empty answer is not equal to false, so the
            // deletion is tried and its status decides.
            if (permitted == false) {
                refuseDeletion();
                co_return Decision{false, kKeptNotPermitted};
            }
        }
        const std::optional<engine::EncodableMap> reply = co_await m_channel.deleteObject(device.id(), item.objectId());
        const std::optional<std::string> status = statusOf(reply);
        if (status == kStatusOk) {
            m_deleteMode = DeleteMode::allowed;
            co_return Decision{true, kDeletedFromDevice};
        }
        if (status == kStatusNotPermitted) {
            refuseDeletion();
            co_return Decision{false, kKeptNotPermitted};
        }
        // Any other status, or none at all, fails this file only: m_deleteMode stays as it was,
        // and the next file is tried afresh.
        co_return Decision{false, deleteFailed(errorTextOf(reply))};
    } catch (const engine::BridgeError &error) {
        bridgeFailure = bridgeErrorText(error);
    }
    co_return Decision{false, deleteFailed(*bridgeFailure)};
}

void TransferService::refuseDeletion()
{
    // Set before the state goes out, so whoever reacts to the new state already finds further
    // deletions refused.
    m_deleteMode = DeleteMode::refused;
    emitState(m_state.copyWith({.deleteRefused = true, .message = kDeletionRefused}));
}

} // namespace tarvane::app
