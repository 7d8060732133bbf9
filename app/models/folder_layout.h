#pragma once

#include "app/models/named_enum.h"

#include <QDate>
#include <QStringList>

#include <optional>

namespace tarvane::app {

struct FolderLayoutTraits {
    enum class Value { year, yearMonth, day, flat };
    using enum Value;
    static constexpr std::string_view kTypeName = "FolderLayout";
    static constexpr std::array<std::string_view, 4> kNames{"year", "yearMonth", "day", "flat"};
};

// How dated sub-folders are formed under the destination. The name is what the settings store keeps.
class FolderLayout : public NamedEnum<FolderLayoutTraits, FolderLayout>
{
public:
    using NamedEnum::NamedEnum;

    // The drop-down list's text: "Year", "Year/Month", "Day", "Flat".
    [[nodiscard]] QString label() const;

    // The layout whose stored name equals name exactly; year for anything else, none included.
    [[nodiscard]] static FolderLayout fromStoredName(const std::optional<QString> &name);

    // Sub-folder names for a date, outermost first: year → {"2024"}, yearMonth → {"2024", "03"},
    // day → {"2024-03-07"}, flat → {}. Month and day are zero-padded to two digits.
    [[nodiscard]] QStringList folderSegmentsFor(QDate date) const;
};

} // namespace tarvane::app
