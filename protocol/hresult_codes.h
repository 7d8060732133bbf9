#pragma once

#include <cstdint>

// The HRESULTs the host reports in a reply's "hresult" (sign-extended to 64 bits there) and in its error texts
// ("Write staging file failed (HRESULT 0x80070070)") that the application tells apart. The host's device layer
// names the same codes for its own use (devices/hresult.h); the host checks that the two agree.
namespace tarvane::protocol::hresult {

// 0x80070000 combined with a Win32 system error code: ERROR_DISK_FULL (112) gives 0x80070070.
[[nodiscard]] constexpr std::int32_t fromWin32(std::uint32_t code)
{
    return static_cast<std::int32_t>(0x80070000U | (code & 0xFFFFU));
}

inline constexpr std::int32_t kNotImplemented = static_cast<std::int32_t>(0x80004001U); // E_NOTIMPL
inline constexpr std::int32_t kDeviceNotOpen = static_cast<std::int32_t>(0x80042002U);  // E_WPD_DEVICE_NOT_OPEN
inline constexpr std::int32_t kFileNotFound = fromWin32(2);        // ERROR_FILE_NOT_FOUND
inline constexpr std::int32_t kPathNotFound = fromWin32(3);        // ERROR_PATH_NOT_FOUND
inline constexpr std::int32_t kAccessDenied = fromWin32(5);        // E_ACCESSDENIED
inline constexpr std::int32_t kInvalidData = fromWin32(13);        // ERROR_INVALID_DATA
inline constexpr std::int32_t kOutOfMemory = fromWin32(14);        // E_OUTOFMEMORY
inline constexpr std::int32_t kWriteProtected = fromWin32(19);     // ERROR_WRITE_PROTECT
inline constexpr std::int32_t kWriteFault = fromWin32(29);         // ERROR_WRITE_FAULT
inline constexpr std::int32_t kGeneralFailure = fromWin32(31);     // ERROR_GEN_FAILURE
inline constexpr std::int32_t kHandleDiskFull = fromWin32(39);     // ERROR_HANDLE_DISK_FULL
inline constexpr std::int32_t kNotSupported = fromWin32(50);       // ERROR_NOT_SUPPORTED
inline constexpr std::int32_t kDiskFull = fromWin32(112);          // ERROR_DISK_FULL
inline constexpr std::int32_t kSemTimeout = fromWin32(121);        // ERROR_SEM_TIMEOUT
inline constexpr std::int32_t kBusy = fromWin32(170);              // ERROR_BUSY
inline constexpr std::int32_t kFileTooLarge = fromWin32(223);      // ERROR_FILE_TOO_LARGE
inline constexpr std::int32_t kIoDevice = fromWin32(1117);         // ERROR_IO_DEVICE
inline constexpr std::int32_t kNotConnected = fromWin32(1167);     // ERROR_DEVICE_NOT_CONNECTED
inline constexpr std::int32_t kNotFound = fromWin32(1168);         // ERROR_NOT_FOUND
inline constexpr std::int32_t kTimeout = fromWin32(1460);          // ERROR_TIMEOUT

} // namespace tarvane::protocol::hresult
