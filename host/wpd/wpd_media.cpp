/*
 * Sorts file names into media classes by extension and turns a device's date property into
 * fixed-width text. Both work on values already read and report what they cannot handle through an
 * ordinary result, Other or an empty string, so a caller can go on to a fallback.
 */
#include "host/wpd/wpd_media.h"

#include "devices/ole_date.h"
#include "devices/unicode.h"

#include <array>
#include <cstdio>
#include <utility>

namespace tarvane::wpd {

using namespace devices;

WpdMediaClass WpdClassifyName(std::u16string_view name)
{
    const auto dot = name.rfind(u'.');
    if (name.empty() || dot == std::u16string_view::npos)
        return WpdMediaClass::Other;
    // For "IMG_0001.MOV" the dot is at index 8, so "MOV" is taken and lower-cased to "mov", a
    // Video. A name ending in a dot gives an empty extension, which matches no entry and ends as
    // Other.
    const std::u16string extension = LowerUnits(name.substr(dot + 1));
    // In this order; the first match decides.
    static const std::array<std::pair<std::u16string_view, WpdMediaClass>, 13> table{{
        {u"heic", WpdMediaClass::Photo},     {u"heif", WpdMediaClass::Photo}, {u"jpg", WpdMediaClass::Photo},
        {u"jpeg", WpdMediaClass::Photo},     {u"dng", WpdMediaClass::Photo},  {u"gif", WpdMediaClass::Photo},
        {u"tif", WpdMediaClass::Photo},      {u"tiff", WpdMediaClass::Photo}, {u"png", WpdMediaClass::Screenshot},
        {u"mov", WpdMediaClass::Video},      {u"mp4", WpdMediaClass::Video},  {u"m4v", WpdMediaClass::Video},
        {u"aae", WpdMediaClass::Sidecar},
    }};
    for (const auto &[candidate, mediaClass] : table) {
        if (extension == candidate)
            return mediaClass;
    }
    return WpdMediaClass::Other;
}

std::string WpdFormatDate(const PropertyValues &values, PropertyKey key)
{
    PropertyValue value;
    if (Failed(values.GetValue(key, value)))
        return {};
    // get_if gives null when the property holds another type, which the next test turns into an
    // empty result.
    const auto *date = std::get_if<OleDate>(&value);
    SystemTime time;
    if (!date || !VariantTimeToSystemTime(date->days, time))
        return {};
    // The fields are in range already; the remainders only tell the compiler so.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02u", time.year % 10000u, time.month % 100u,
                  time.day % 100u, time.hour % 100u, time.minute % 100u, time.second % 100u);
    return buffer;
}

} // namespace tarvane::wpd
