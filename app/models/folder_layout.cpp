/*
 * Gives each folder layout its display text and its dated sub-folder names, and reads a layout
 * back from its stored name.
 */
#include "app/models/folder_layout.h"

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

QString twoDigits(int value)
{
    // The padding lets folder names sort by date as text: without it "2024-10" would come before
    // "2024-9".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FolderLayout::label() const
{
    switch (value()) {
    case year:
        return u"Year"_s;
    case yearMonth:
        return u"Year/Month"_s;
    case day:
        return u"Day"_s;
    case flat:
        return u"Flat"_s;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new layout is not handled.
    return {};
}

FolderLayout FolderLayout::fromStoredName(const std::optional<QString> &name)
{
    if (!name)
        return year;
    if (const auto layout = fromName(*name))
        return layout->value();
    return year;
}

QStringList FolderLayout::folderSegmentsFor(QDate date) const
{
    const QString yearText = QString::number(date.year());
    switch (value()) {
    case year:
        return {yearText};
    case yearMonth:
        return {yearText, twoDigits(date.month())};
    case day:
        return {yearText + u'-' + twoDigits(date.month()) + u'-' + twoDigits(date.day())};
    case flat:
        return {};
    }
    return {};
}

} // namespace tarvane::app
