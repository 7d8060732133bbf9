/*
 * Reads the three properties that identify an object's state and joins them into one text. Two
 * stamps are equal only when size and both dates agree, to the second.
 */
#include "host/wpd/wpd_object_stamp.h"

#include "host/wpd/wpd_media.h"

namespace tarvane::wpd {

using namespace devices;

HResult WpdReadStampValues(DeviceContent &content, const std::u16string &objectId, std::unique_ptr<PropertyValues> &values)
{
    std::unique_ptr<DeviceProperties> properties;
    if (HResult hr = content.Properties(properties); Failed(hr))
        return hr;
    KeyCollection keys;
    for (PropertyKey key : {PropertyKey::Size, PropertyKey::DateCreated, PropertyKey::DateModified})
        (void)keys.Add(key);
    return properties->GetValues(objectId, keys, values);
}

std::string WpdObjectStamp(const PropertyValues &values)
{
    std::uint64_t size = 0;
    // A missing size stays distinct from a real zero: "size=" for the first, "size=0" for an empty
    // file.
    const std::string sizeText = Succeeded(values.GetUnsignedLargeIntegerValue(PropertyKey::Size, size)) ? std::to_string(size) : "";
    return "size=" + sizeText + ";created=" + WpdFormatDate(values, PropertyKey::DateCreated)
        + ";modified=" + WpdFormatDate(values, PropertyKey::DateModified);
}

} // namespace tarvane::wpd
