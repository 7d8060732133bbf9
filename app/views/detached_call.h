#pragma once

#include <QCoroTask>

namespace tarvane::app {

// Starts a controller operation from a button without waiting for it. The screens learn the outcome
// from the controller's next notification; a failure the controller passes on is written to stderr.
void runDetached(QCoro::Task<> task);

} // namespace tarvane::app
