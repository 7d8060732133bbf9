#pragma once

#include <QString>

namespace tarvane::app {

// The host reports a device or staging failure as "<step> failed (HRESULT 0x8007001F)": exact, and kept so in the
// CSV log, but meaningless to most readers. This turns every such phrase in a text into what it means for the
// user, by the HRESULT and, where that matters, the step:
//   "copy failed: Read from device failed (HRESULT 0x8007001F)" -> "copy failed: The phone stopped sending this file."
// A code the table does not know keeps only its step, in words: "Reading from the phone failed."
// Text without such a phrase is returned unchanged.
[[nodiscard]] QString plainDeviceErrors(const QString &text);

} // namespace tarvane::app
