#pragma once

#include <QString>
#include <QtGlobal>

namespace tarvane::app {

// A file copied into the staging folder whose length matches what the device and the host said.
struct StagedFile {
    QString stagingName{};  // in the destination's staging folder
    qint64 length = 0;
    QString fileName{};     // the name it is placed under
    QString sourceDigest{}; // the host's SHA-256 of the bytes the device sent
    QString objectStamp{};  // the device's description of the object during the copy; empty when it gave none
};

} // namespace tarvane::app
