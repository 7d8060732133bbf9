#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace tarvane::app {

class ElidedLabel;
class PictureTile;

// Where a run stands: "12 of 240 files", the overall bar, how many bytes at what speed and how long
// still, the current file's name and its own bar, beside the picture of the file's group.
class ProgressPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget *parent = nullptr);

    // counter: "12 of 240 files". Progress values are fractions from 0.0 to 1.0.
    void setValues(const QString &counter, const QString &currentFile, double fileProgress, double overallProgress);

    // "1.2 GB of 4.8 GB - 38.0 MB/s - about 2 min left".
    void setAmounts(const QString &line);

    [[nodiscard]] QString counterText() const;
    [[nodiscard]] QString amountsText() const;
    [[nodiscard]] ElidedLabel *fileName() const { return m_fileName; }
    [[nodiscard]] QProgressBar *overallBar() const { return m_overallBar; }
    [[nodiscard]] QProgressBar *fileBar() const { return m_fileBar; }
    [[nodiscard]] PictureTile *picture() const { return m_picture; }

    // Bars count in steps of 1/kBarSteps.
    static constexpr int kBarSteps = 1000;
    // The side of the picture, in device-independent pixels.
    static constexpr int kPictureSide = 72;

private:
    QLabel *m_counter;
    QProgressBar *m_overallBar;
    QLabel *m_amounts;
    ElidedLabel *m_fileName;
    PictureTile *m_picture;
    QProgressBar *m_fileBar;
};

} // namespace tarvane::app
