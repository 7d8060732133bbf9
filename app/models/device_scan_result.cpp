/*
 * Puts a scan's fields into one line of text, in fixed order with the optional error last.
 */
#include "app/models/device_scan_result.h"

namespace tarvane::app {

using namespace Qt::StringLiterals;

QString DeviceScanResult::diagnostics() const
{
    // Masking drops the sign extension: -2147024891 prints as 80070005, not as sixteen digits led
    // by ffffffff.
    const auto low32 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(m.hresult) & 0xffffffffu);
    QString text = u"outcome="_s + m.outcome.name() + u" dcim="_s + (m.dcimFound ? u"true"_s : u"false"_s)
        + u" hresult=0x"_s + QStringLiteral("%1").arg(low32, 8, 16, QLatin1Char('0')) + u" storageChildren=["_s
        + m.storageChildren.join(u", "_s) + u']';
    if (m.error)
        text += u" error="_s + *m.error;
    return text;
}

} // namespace tarvane::app
