#pragma once

#include <QWidget>

#include <array>

namespace tarvane::app {

class CounterLabel;
class TransferState;

// The counters of a transfer: Copied, Skipped, Renamed, Failed (in the error colour from 1) and,
// in move mode only, Deleted from device. Wraps onto further lines when the width runs out.
class CounterRow : public QWidget
{
    Q_OBJECT
public:
    explicit CounterRow(QWidget *parent = nullptr);

    void setState(const TransferState &state);

    // The labels currently shown, in order.
    [[nodiscard]] QList<CounterLabel *> visibleLabels() const;

private:
    std::array<CounterLabel *, 5> m_labels{};
};

} // namespace tarvane::app
