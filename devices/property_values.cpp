/*
 * Holds the keys a caller asks for and the values a device answers with, both as flat lists
 * searched from the front. SetValue and Add keep each key at most once, which lets find stop at
 * its first match. The typed getters all go through getTyped.
 */
#include "devices/property_values.h"

#include <algorithm>

namespace tarvane::devices {

HResult KeyCollection::Add(PropertyKey key)
{
    if (!contains(key))
        m_keys.push_back(key);
    return hr::kOk;
}

bool KeyCollection::contains(PropertyKey key) const
{
    return std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end();
}

HResult PropertyValues::SetValue(PropertyKey key, PropertyValue value)
{
    for (auto &[existing, stored] : m_values) {
        if (existing == key) {
            // The new value may be of another type than the one it replaces.
            stored = std::move(value);
            return hr::kOk;
        }
    }
    m_values.emplace_back(key, std::move(value));
    return hr::kOk;
}

// The pointer is valid only until the next SetValue, which may move the list.
const PropertyValue *PropertyValues::find(PropertyKey key) const
{
    for (const auto &[existing, stored] : m_values) {
        if (existing == key)
            return &stored;
    }
    return nullptr;
}

HResult PropertyValues::GetValue(PropertyKey key, PropertyValue &value) const
{
    const PropertyValue *stored = find(key);
    if (!stored)
        return hr::kNotFound;
    value = *stored;
    return hr::kOk;
}

template<typename T>
HResult PropertyValues::getTyped(PropertyKey key, T &value) const
{
    const PropertyValue *stored = find(key);
    if (!stored)
        return hr::kNotFound;
    // Nothing is converted: a stored uint32_t read as uint64_t is a mismatch. On failure value is
    // left untouched.
    const T *typed = std::get_if<T>(stored);
    if (!typed)
        return hr::kTypeMismatch;
    value = *typed;
    return hr::kOk;
}

HResult PropertyValues::GetStringValue(PropertyKey key, std::u16string &value) const { return getTyped(key, value); }
HResult PropertyValues::GetGuidValue(PropertyKey key, Guid &value) const { return getTyped(key, value); }
HResult PropertyValues::GetUnsignedIntegerValue(PropertyKey key, std::uint32_t &value) const { return getTyped(key, value); }
HResult PropertyValues::GetUnsignedLargeIntegerValue(PropertyKey key, std::uint64_t &value) const { return getTyped(key, value); }
HResult PropertyValues::GetBoolValue(PropertyKey key, bool &value) const { return getTyped(key, value); }

} // namespace tarvane::devices
