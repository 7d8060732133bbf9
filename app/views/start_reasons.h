#pragma once

#include "app/models/device_status.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvane::app {

// What the home screen knows about whether a run can start.
struct StartFacts {
    DeviceStatus status = DeviceStatus::unknown;
    bool hasDestination = false;
    std::optional<QString> destinationProblem{};
    std::optional<QString> backupProblem{};
    bool listing = false; // the phone's files are still being listed
};

// Everything that keeps Start off, each with what to do about it, in the order to do it: the phone, the folder,
// then each folder's problem. Empty when nothing stands in the way. A phone still being searched for is no reason:
// the search says itself that it runs.
[[nodiscard]] QStringList startReasons(const StartFacts &facts);

// What to do about a folder's problem, read from its words (a drive not connected, no room, no right to write);
// none when the words say it already.
[[nodiscard]] QString nextStepFor(const QString &problem);

} // namespace tarvane::app
