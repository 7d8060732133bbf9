#pragma once

#include <QString>

#include <functional>

class QLabel;

namespace tarvane::app {

// What a backup on the destination's drive does not guard against.
inline const QString kSameDriveNote = QStringLiteral("On the same drive as the destination: a failing drive would take both copies.");

// Hides label, then looks off the UI thread whether the backup folder lies on the destination's drive and, when it
// does, shows kSameDriveNote in it and calls shown. Asked again about the same folders it keeps what it shows. A
// label gone meanwhile is left alone; so is one asked about other folders since (the latest question wins).
void showWhenOnSameDrive(QLabel *label, const QString &destination, const QString &backup, std::function<void()> shown = {});

} // namespace tarvane::app
