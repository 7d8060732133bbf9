#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarvane::app {

// An enumeration whose value names are part of stored formats and logs.
//
// Traits supplies a scoped `enum class Value` (brought into scope with `using enum Value;`),
// kTypeName and kNames in declaration order. The wrapper adds name(), the "Type.value" text form
// and lookup by exact name, so each enumeration states its names once and nothing else.
// An enumeration with operations of its own derives from NamedEnum<Traits, Itself>.
template<typename Traits, typename Derived = void>
class NamedEnum : public Traits
{
public:
    using Value = typename Traits::Value;
    using Self = std::conditional_t<std::is_void_v<Derived>, NamedEnum, Derived>;

    constexpr NamedEnum(Value value) : m_value(value) {}

    // Lets a NamedEnum drive a switch like the plain enumeration.
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    QString name() const { return QString::fromLatin1(nameView()); }
    std::string_view nameView() const { return Traits::kNames[static_cast<std::size_t>(m_value)]; }
    QString toString() const { return QString::fromLatin1(Traits::kTypeName) + u'.' + name(); }

    // The value whose name equals text exactly (case matters), or none.
    static std::optional<Self> fromName(QStringView text)
    {
        for (std::size_t i = 0; i < Traits::kNames.size(); ++i) {
            if (text == QLatin1StringView(Traits::kNames[i].data(), static_cast<qsizetype>(Traits::kNames[i].size())))
                return Self(static_cast<Value>(i));
        }
        return std::nullopt;
    }

    // Every value in declaration order.
    static constexpr std::array<Self, std::tuple_size_v<decltype(Traits::kNames)>> values()
    {
        return makeValues(std::make_index_sequence<Traits::kNames.size()>());
    }

    friend constexpr bool operator==(NamedEnum a, NamedEnum b) { return a.m_value == b.m_value; }
    friend constexpr bool operator==(NamedEnum a, Value b) { return a.m_value == b; }

    friend std::ostream &operator<<(std::ostream &out, NamedEnum value)
    {
        return out << Traits::kTypeName << '.' << value.nameView();
    }

private:
    template<std::size_t... I>
    static constexpr std::array<Self, sizeof...(I)> makeValues(std::index_sequence<I...>)
    {
        return {Self(static_cast<Value>(I))...};
    }

    Value m_value;
};

} // namespace tarvane::app
