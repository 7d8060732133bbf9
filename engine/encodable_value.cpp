/*
 * Gives bridge values integer widening, equality and a printable form. Equality is strict about
 * the stored type, and it and the printer both descend through lists and maps, applying the same
 * rules at every depth.
 */
#include "encodable_value.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace tarvane::engine {

bool EncodableValue::toInt64(std::int64_t &out) const
{
    // Only the two integer types count: a bool or a double gives false and leaves `out` untouched.
    if (const auto *v = getIf<std::int32_t>()) {
        out = *v;
        return true;
    }
    if (const auto *v = getIf<std::int64_t>()) {
        out = *v;
        return true;
    }
    return false;
}

bool operator==(const EncodableValue &a, const EncodableValue &b)
{
    // Type is part of the value, so an int32 5 and an int64 5 are unequal.
    if (a.index() != b.index())
        return false;
    // Doubles compare by bit pattern so NaN equals itself and -0.0 differs from 0.0: a round trip must keep both.
    if (const auto *da = a.getIf<double>()) {
        const double db = *b.getIf<double>();
        return std::memcmp(da, &db, sizeof db) == 0;
    }
    // Comparing as the base variant avoids calling this operator again on the same pair. List and
    // map elements do come back through it, so nested doubles are compared by bits too.
    return a.variant() == b.variant();
}

namespace {

void write(std::ostream &os, const EncodableValue &value)
{
    std::visit(
        [&os](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                os << "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                os << (v ? "true" : "false");
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                // The suffixes keep number types apart: 1 prints as 1i32 when int32, 1 when int64
                // and 1d when double.
                os << v << "i32";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                os << v;
            } else if constexpr (std::is_same_v<T, double>) {
                os << v << "d";
            } else if constexpr (std::is_same_v<T, std::string>) {
                os << '"' << v << '"';
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                os << "<" << v.size() << " bytes>";
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                os << '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i)
                        os << ", ";
                    write(os, v[i]);
                }
                os << ']';
            } else {
                os << '{';
                bool first = true;
                // Entries come out in the map's sorted key order, so equal maps print the same
                // text.
                for (const auto &[key, item] : v) {
                    if (!first)
                        os << ", ";
                    first = false;
                    os << '"' << key << "\": ";
                    write(os, item);
                }
                os << '}';
            }
        },
        value.variant());
}

} // namespace

std::string toDebugString(const EncodableValue &value)
{
    std::ostringstream os;
    write(os, value);
    return os.str();
}

} // namespace tarvane::engine
