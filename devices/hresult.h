#pragma once

#include <cstdint>

// HRESULT-style status codes: every call of the portable-device platform returns one, so the device
// layer above keeps the exact status codes a phone reports.
namespace tarvane::devices {

using HResult = std::int32_t;

[[nodiscard]] constexpr bool Succeeded(HResult hr) { return hr >= 0; }
[[nodiscard]] constexpr bool Failed(HResult hr) { return hr < 0; }

// 0x80070000 combined with the low 16 bits of a positive system error code; 0 or less unchanged.
[[nodiscard]] constexpr HResult HResultFromWin32(std::int64_t code)
{
    if (code <= 0)
        return static_cast<HResult>(code);
    return static_cast<HResult>(0x80070000u | (static_cast<std::uint32_t>(code) & 0xFFFFu));
}

// Maps a POSIX errno onto the Windows system error it corresponds to, as an HRESULT:
//   ENOENT, ENOTDIR -> 0x80070003 (path not found)     EACCES, EPERM, EISDIR -> 0x80070005 (access denied)
//   ENOSPC, EDQUOT  -> 0x80070070 (disk full)          EROFS -> 0x80070013 (write protected)
//   EEXIST -> 0x80070050 (file exists)                 ENAMETOOLONG -> 0x800700CE (file name too long)
//   EMFILE, ENFILE -> 0x80070004 (too many open files) ENOMEM -> 0x8007000E (out of memory)
//   EBUSY, ETXTBSY -> 0x80070020 (sharing violation)   EINVAL -> 0x80070057 (invalid parameter)
//   EFBIG -> 0x800700DF (file too large)               EIO -> 0x8007001D (write fault)
//   ENODEV, ENXIO -> 0x8007048F (device not connected) anything else -> 0x80004005 (E_FAIL)
// errno 0 gives 0x80004005 too: a failure must never read as success.
[[nodiscard]] HResult HResultFromErrno(int error);

namespace hr {
inline constexpr HResult kOk = 0;                                       // S_OK
inline constexpr HResult kFalse = 1;                                    // S_FALSE
inline constexpr HResult kNotImplemented = static_cast<HResult>(0x80004001);   // E_NOTIMPL
inline constexpr HResult kFail = static_cast<HResult>(0x80004005);             // E_FAIL
inline constexpr HResult kUnexpected = static_cast<HResult>(0x8000FFFF);       // E_UNEXPECTED
inline constexpr HResult kChangedMode = static_cast<HResult>(0x80010106);      // RPC_E_CHANGED_MODE
inline constexpr HResult kTypeMismatch = static_cast<HResult>(0x80020005);     // DISP_E_TYPEMISMATCH
inline constexpr HResult kFileNotFound = static_cast<HResult>(0x80070002);     // ERROR_FILE_NOT_FOUND
inline constexpr HResult kPathNotFound = static_cast<HResult>(0x80070003);     // ERROR_PATH_NOT_FOUND
inline constexpr HResult kAccessDenied = static_cast<HResult>(0x80070005);     // E_ACCESSDENIED
inline constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000E);      // E_OUTOFMEMORY
inline constexpr HResult kInvalidData = static_cast<HResult>(0x8007000D);      // ERROR_INVALID_DATA
inline constexpr HResult kGeneralFailure = static_cast<HResult>(0x8007001F);   // ERROR_GEN_FAILURE
inline constexpr HResult kNotSupported = static_cast<HResult>(0x80070032);     // ERROR_NOT_SUPPORTED
inline constexpr HResult kInvalidArgument = static_cast<HResult>(0x80070057);  // E_INVALIDARG
// The device is held by another program (opened and claimed elsewhere).
inline constexpr HResult kBusy = static_cast<HResult>(0x800700AA);             // ERROR_BUSY
inline constexpr HResult kDiskFull = static_cast<HResult>(0x80070070);         // ERROR_DISK_FULL
// A USB transfer the device did not answer in time, as Windows reports it.
inline constexpr HResult kSemTimeout = static_cast<HResult>(0x80070079);       // ERROR_SEM_TIMEOUT
// A file larger than the file system holds (FAT32: 4 GiB - 1), told apart from a full disk.
inline constexpr HResult kFileTooLarge = static_cast<HResult>(0x800700DF);     // ERROR_FILE_TOO_LARGE
inline constexpr HResult kIoDevice = static_cast<HResult>(0x8007045D);         // ERROR_IO_DEVICE
inline constexpr HResult kNotConnected = static_cast<HResult>(0x8007048F);     // ERROR_DEVICE_NOT_CONNECTED
inline constexpr HResult kTimeout = static_cast<HResult>(0x800705B4);          // ERROR_TIMEOUT
inline constexpr HResult kNotFound = static_cast<HResult>(0x80070490);         // ERROR_NOT_FOUND
inline constexpr HResult kDeviceNotOpen = static_cast<HResult>(0x80042002);    // E_WPD_DEVICE_NOT_OPEN
} // namespace hr

// A device that did not answer in time, or whose transfer broke on the wire: a phone that stalled for a
// moment answers again on a connection opened anew. A device that is gone, a refusal, and
// ERROR_GEN_FAILURE (what a device answers for failures of every kind, most of which it answers again)
// are not such failures.
[[nodiscard]] constexpr bool IsTransientDeviceFailure(HResult status)
{
    return status == hr::kSemTimeout || status == hr::kTimeout || status == hr::kIoDevice;
}

} // namespace tarvane::devices
