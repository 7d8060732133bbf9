#pragma once

#include <string>

// The desktop's file manager mounts cameras through GIO (gvfs's gphoto2 backend), and its mount holds the
// camera's USB device for as long as it lasts.
//
// GIO is used on the calling thread, with a main context of the call's own pushed as the thread's default
// for as long as the call lasts: device calls run on worker threads, whose default would otherwise be the
// main thread's context, and a call must not depend on another thread iterating it. Calls are taken one at
// a time, each with the volume monitor as it is then.
namespace tarvane::devices::gphoto2 {

// The root of the mount that holds the camera at `port` ("usb:001,005"): "gphoto2://[usb:001,005]/", the
// root gvfs gives a camera mounted by its port, or the root of a mount whose volume is the USB device
// `deviceNode` (gvfs's volume monitor names cameras by their serial instead). Empty when there is none, or
// no session to ask.
[[nodiscard]] std::string FileManagerMountOf(const std::string &port, const std::string &deviceNode);

// Unmounts the mount whose root is `root` and returns once GIO has finished: empty when it is unmounted
// (or was already gone), else GIO's reason.
[[nodiscard]] std::string UnmountFileManagerMount(const std::string &root);

} // namespace tarvane::devices::gphoto2
