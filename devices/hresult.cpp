/*
 * Translates errno values into HRESULTs through one switch, merging errors that share a Windows
 * meaning. The literals are decimal Windows error numbers: 112 is 0x70, so ENOSPC becomes
 * 0x80070070.
 */
#include "devices/hresult.h"

#include <cerrno>

namespace tarvane::devices {

HResult HResultFromErrno(int error)
{
    switch (error) {
    // A missing file and a missing folder both read as path not found, so callers cannot tell them
    // apart by this status.
    case ENOENT:
    case ENOTDIR:
        return HResultFromWin32(3);
    case EACCES:
    case EPERM:
    case EISDIR:
        return HResultFromWin32(5);
    case ENOSPC:
    case EDQUOT:
        return HResultFromWin32(112);
    case EROFS:
        return HResultFromWin32(19);
    case EEXIST:
        return HResultFromWin32(80);
    case ENAMETOOLONG:
        return HResultFromWin32(206);
    case EMFILE:
    case ENFILE:
        return HResultFromWin32(4);
    case ENOMEM:
        return HResultFromWin32(14);
    case EBUSY:
    case ETXTBSY:
        return HResultFromWin32(32);
    case EINVAL:
        return HResultFromWin32(87);
    case EFBIG:
        return hr::kFileTooLarge;
    case EIO:
        return HResultFromWin32(29);
    case ENODEV:
    case ENXIO:
        return HResultFromWin32(1167);
    default:
        return hr::kFail;
    }
}

} // namespace tarvane::devices
