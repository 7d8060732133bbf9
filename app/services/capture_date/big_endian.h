#pragma once

#include <QByteArrayView>
#include <QtEndian>

#include <optional>

namespace tarvane::app {

// Fixed-size big-endian fields read from bytes that may be too short: nothing when the field does not fit.
template <typename Field>
[[nodiscard]] std::optional<Field> bigEndianAt(QByteArrayView bytes, qint64 at)
{
    if (at < 0 || at > bytes.size() || qint64(sizeof(Field)) > bytes.size() - at)
        return std::nullopt;
    return qFromBigEndian<Field>(bytes.data() + at);
}

} // namespace tarvane::app
