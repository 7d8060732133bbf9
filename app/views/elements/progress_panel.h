#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace tarvane::app {

class ElidedLabel;

// Where a run stands: "3 of 120", the overall bar, the current file's name and its own bar.
class ProgressPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget *parent = nullptr);

    // Progress values are fractions from 0.0 to 1.0.
    void setValues(std::int64_t index, std::int64_t total, const QString &currentFile, double fileProgress,
                   double overallProgress);

    [[nodiscard]] QString unitText() const;
    [[nodiscard]] ElidedLabel *fileName() const { return m_fileName; }
    [[nodiscard]] QProgressBar *overallBar() const { return m_overallBar; }
    [[nodiscard]] QProgressBar *fileBar() const { return m_fileBar; }

    // Bars count in steps of 1/kBarSteps.
    static constexpr int kBarSteps = 1000;

private:
    QLabel *m_unit;
    QProgressBar *m_overallBar;
    ElidedLabel *m_fileName;
    QProgressBar *m_fileBar;
};

} // namespace tarvane::app
