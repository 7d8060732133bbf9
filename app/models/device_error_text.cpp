#include "app/models/device_error_text.h"

#include <QRegularExpression>

#include <cstdint>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

// Which side a step works on decides what a code means there: the same "not found" is a file gone from the phone
// or a folder gone from the destination.
enum class Side { readingFile, device, deleting, destination };

Side sideOf(const QString &step)
{
    if (step == u"Read from device"_s || step == u"Open transfer"_s || step == u"Open object stream"_s)
        return Side::readingFile;
    if (step == u"Delete object"_s)
        return Side::deleting;
    if (step.contains(u"staging file"_s))
        return Side::destination;
    return Side::device;
}

// The step alone, for a code the table does not know.
QString stepInWords(const QString &step, Side side)
{
    if (step == u"Read from device"_s)
        return u"Reading from the phone failed."_s;
    if (step == u"Open device"_s)
        return u"The phone could not be opened."_s;
    if (side == Side::readingFile)
        return u"The phone could not start sending this file."_s;
    if (side == Side::deleting)
        return u"The phone could not delete this file."_s;
    if (side == Side::destination)
        return u"Writing to the destination folder failed."_s;
    return u"The phone reported a failure."_s;
}

QString meaning(std::uint32_t code, const QString &step)
{
    const Side side = sideOf(step);
    const bool file = side == Side::readingFile;
    switch (code) {
    case 0x8007001F: // ERROR_GEN_FAILURE: what a phone reports when a transfer fails on its side
        return file ? u"The phone stopped sending this file."_s : u"The phone reported a failure."_s;
    case 0x80070079: // ERROR_SEM_TIMEOUT
    case 0x800705B4: // ERROR_TIMEOUT
        return file ? u"The phone stopped responding while sending this file."_s : u"The phone stopped responding."_s;
    case 0x8007045D: // ERROR_IO_DEVICE
        return file ? u"The connection to the phone broke off while it sent this file."_s
                    : u"The connection to the phone broke off."_s;
    case 0x8007048F: // ERROR_DEVICE_NOT_CONNECTED
    case 0x80042002: // E_WPD_DEVICE_NOT_OPEN
        return u"The phone was disconnected."_s;
    case 0x800700AA: // ERROR_BUSY
        return u"Another program is using the phone."_s;
    case 0x80070005: // E_ACCESSDENIED
        if (side == Side::deleting)
            return u"The phone does not allow deleting this file."_s;
        if (side == Side::destination)
            return u"The destination folder may not be written to."_s;
        return u"The phone refused access. Unlock it and make sure it trusts this computer."_s;
    case 0x80070002: // ERROR_FILE_NOT_FOUND
    case 0x80070003: // ERROR_PATH_NOT_FOUND
    case 0x80070490: // ERROR_NOT_FOUND
        return side == Side::destination ? u"The destination folder is gone."_s : u"The file is no longer on the phone."_s;
    case 0x80070070: // ERROR_DISK_FULL
        return u"The destination drive is full."_s;
    case 0x80070013: // ERROR_WRITE_PROTECT
        return u"The destination drive is write-protected."_s;
    case 0x8007001D: // ERROR_WRITE_FAULT
        return u"The destination drive could not write."_s;
    case 0x800700DF: // ERROR_FILE_TOO_LARGE
        return u"The file is larger than the destination drive can hold in one file."_s;
    case 0x8007000E: // E_OUTOFMEMORY
        return u"The computer ran out of memory."_s;
    case 0x8007000D: // ERROR_INVALID_DATA
        return u"The phone sent data that could not be read."_s;
    case 0x80070032: // ERROR_NOT_SUPPORTED
    case 0x80004001: // E_NOTIMPL
        return u"The phone does not support this."_s;
    default:
        return stepInWords(step, side);
    }
}

} // namespace

QString plainDeviceErrors(const QString &text)
{
    // The step is what the host names it: capitalised words, the last phrase before the code.
    static const QRegularExpression phrase(uR"(([A-Z][A-Za-z]*(?: [A-Za-z]+)*) failed \(HRESULT 0x([0-9A-Fa-f]{8})\))"_s);
    QString plain;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = phrase.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const auto code = static_cast<std::uint32_t>(match.captured(2).toULong(&ok, 16));
        plain += text.mid(from, match.capturedStart() - from) + meaning(code, match.captured(1));
        from = match.capturedEnd();
    }
    return from == 0 ? text : plain + text.mid(from);
}

} // namespace tarvane::app
