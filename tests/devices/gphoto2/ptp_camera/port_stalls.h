#pragma once

// A phone that stalls mid-transfer, made where libgphoto2's PTP driver reads from the USB port: this
// program defines gp_port_read and gp_port_open and exports them (ENABLE_EXPORTS), so the driver and
// libgphoto2 call them in place of libgphoto2_port's, which they call in turn.
namespace tarvane::devices::test {

// From now on, the second 512 KiB piece of every object the driver receives times out (GP_ERROR_TIMEOUT,
// the rest of the object left unread on the virtual camera's side), `count` times in all; counts from zero
// the port openings that PortOpenings() tells.
void StallTransfers(int count);
// Timeouts still to come.
[[nodiscard]] int StallsLeft();
// How often a camera's port was opened (a camera started) since StallTransfers.
[[nodiscard]] int PortOpenings();

} // namespace tarvane::devices::test
