#pragma once

#include "tools/sample_device/sample_plan.h"

#include <QString>

// Writes a planned sample device as a fixture folder: device.json and the storage/ tree.
namespace tarvane::sample {

struct WriteResult {
    QString error; // empty on success
    int files = 0;
    qint64 bytes = 0;
};

// outDir must not exist or be empty: nothing that is already there is ever overwritten.
[[nodiscard]] WriteResult writeSample(const SamplePlan &plan, const QString &outDir);

} // namespace tarvane::sample
