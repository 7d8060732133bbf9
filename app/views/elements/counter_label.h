#pragma once

#include "app/views/elements/material_icons.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;

namespace tarvane::app {

// One counter: the icon and label in the subdued colour, then the count in bold, in countColor when given.
class CounterLabel : public QWidget
{
    Q_OBJECT
public:
    CounterLabel(Glyph glyph, const QString &label, std::int64_t count, std::optional<QColor> countColor = std::nullopt,
                 QWidget *parent = nullptr);

    void setCount(std::int64_t count, std::optional<QColor> countColor = std::nullopt);

    [[nodiscard]] QString label() const;
    [[nodiscard]] QString countText() const;
    // The colour the count is drawn in.
    [[nodiscard]] QColor countColor() const;

private:
    QLabel *m_label;
    QLabel *m_count;
};

} // namespace tarvane::app
