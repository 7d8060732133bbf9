/*
 * Rewrites the HRESULT failure phrases inside a message as sentences a user can act on. A pattern
 * finds each phrase and splits it into a step and a code; the step is first reduced to the side it
 * works on, then code and side together pick the sentence. A code outside the table falls back to
 * wording chosen from the step alone. The text around the phrases is carried over as it was, and
 * the functions keep no state between calls apart from the compiled pattern.
 */
#include "app/models/device_error_text.h"

#include "protocol/hresult_codes.h"

#include <QRegularExpression>

#include <cstdint>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

// Which side a step works on decides what a code means there: the same "not found" is a file gone from the phone
// or a folder gone from the destination.
enum class Side { readingFile, device, deleting, destination };

// The comparisons are exact and case-sensitive, so a step spelled differently lands on the device
// side and gets the general phone wording.
Side sideOf(const QString &step)
{
    if (step == u"Read from device"_s || step == u"Open transfer"_s || step == u"Open object stream"_s)
        return Side::readingFile;
    if (step == u"Delete object"_s)
        return Side::deleting;
    // Matched as a part of the step, so different operations on a staging file all count as the
    // destination.
    if (step.contains(u"staging file"_s))
        return Side::destination;
    return Side::device;
}

// The step alone, for a code the table does not know.
QString stepInWords(const QString &step, Side side)
{
    // Has to come before the test for the reading side, which this step also belongs to: otherwise
    // a read that broke off midway would be reported as one that could not start.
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
    namespace hresult = protocol::hresult;
    // The signed cast turns codes with the top bit set negative: 0x8007001F is compared as
    // -2147024865.
    switch (static_cast<std::int32_t>(code)) {
    case hresult::kGeneralFailure: // what a phone reports when a transfer fails on its side
        return file ? u"The phone stopped sending this file."_s : u"The phone reported a failure."_s;
    case hresult::kSemTimeout:
    case hresult::kTimeout:
        return file ? u"The phone stopped responding while sending this file."_s : u"The phone stopped responding."_s;
    case hresult::kIoDevice:
        return file ? u"The connection to the phone broke off while it sent this file."_s
                    : u"The connection to the phone broke off."_s;
    case hresult::kNotConnected:
    case hresult::kDeviceNotOpen:
        return u"The phone was disconnected."_s;
    case hresult::kBusy:
        return u"Another program is using the phone."_s;
    // Deleting and writing have their own causes; reading and other device steps share the advice
    // to unlock the phone.
    case hresult::kAccessDenied:
        if (side == Side::deleting)
            return u"The phone does not allow deleting this file."_s;
        if (side == Side::destination)
            return u"The destination folder may not be written to."_s;
        return u"The phone refused access. Unlock it and make sure it trusts this computer."_s;
    case hresult::kFileNotFound:
    case hresult::kPathNotFound:
    case hresult::kNotFound:
        return side == Side::destination ? u"The destination folder is gone."_s : u"The file is no longer on the phone."_s;
    case hresult::kDiskFull:
        return u"The destination drive is full."_s;
    case hresult::kWriteProtected:
        return u"The destination drive is write-protected."_s;
    case hresult::kWriteFault:
        return u"The destination drive could not write."_s;
    case hresult::kFileTooLarge:
        return u"The file is larger than the destination drive can hold in one file."_s;
    case hresult::kOutOfMemory:
        return u"The computer ran out of memory."_s;
    case hresult::kInvalidData:
        return u"The phone sent data that could not be read."_s;
    case hresult::kNotSupported:
    case hresult::kNotImplemented:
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
        // The pattern admits exactly eight hex digits, which fit 32 bits, so this conversion
        // cannot fail.
        const auto code = static_cast<std::uint32_t>(match.captured(2).toULong(&ok, 16));
        plain += text.mid(from, match.capturedStart() - from) + meaning(code, match.captured(1));
        // The next copy starts behind the closing bracket. In "copy failed: Read from device
        // failed (HRESULT 0x8007001F)" the first 13 characters are kept and this becomes 57.
        from = match.capturedEnd();
    }
    // A match is never empty, so 0 here means nothing was found; otherwise the tail after the last
    // phrase is still to be added.
    return from == 0 ? text : plain + text.mid(from);
}

} // namespace tarvane::app
