/*
 * Lays out the state of a run as a column of counter, overall bar and amounts, with a row below
 * for the current file's picture, name and bar. setValues and setAmounts write straight into these
 * widgets, and the text getters read from them, so no second copy can differ from what is shown.
 * The picture is not part of setValues: callers set it through picture().
 */
#include "app/views/elements/progress_panel.h"

#include "app/views/elements/elided_label.h"
#include "app/views/elements/picture_tile.h"
#include "app/views/elements/styled_label.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

// The bar has no parent yet; the panel's layout adopts it.
QProgressBar *makeBar(const QString &objectName)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(objectName);
    bar->setRange(0, ProgressPanel::kBarSteps);
    bar->setTextVisible(false);
    return bar;
}

int barValue(double fraction)
{
    // NaN would pass through clamp and has no defined rounding, so a non-finite fraction, infinity
    // included, counts as 0. Otherwise 0.4567 becomes 457 of 1000 steps, and 1.2 stops at 1000.
    const double limited = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    return static_cast<int>(std::lround(limited * ProgressPanel::kBarSteps));
}

} // namespace

ProgressPanel::ProgressPanel(QWidget *parent)
    : QWidget(parent)
    , m_counter(styledLabel(TextStyle::titleMedium))
    , m_overallBar(makeBar(u"OverallBar"_s))
    , m_amounts(styledLabel(TextStyle::bodyMedium))
    , m_fileName(new ElidedLabel)
    , m_picture(new PictureTile(kPictureSide))
    , m_fileBar(makeBar(u"FileBar"_s))
{
    m_fileName->setFont(AppTheme::current().font(TextStyle::bodyMedium));
    m_amounts->setObjectName(u"amountsLine"_s);
    m_amounts->setWordWrap(true);
    // Plain text keeps characters such as "<" from being read as markup.
    m_amounts->setTextFormat(Qt::PlainText);
    setForeground(m_amounts, AppTheme::current().colors.onSurfaceVariant);
    // The bars show no text, so these names tell a screen reader which is which.
    m_overallBar->setAccessibleName(u"Overall progress"_s);
    m_fileBar->setAccessibleName(u"Progress of the current file"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_counter);
    layout->addWidget(m_overallBar);
    layout->addWidget(m_amounts);
    layout->addSpacing(4);
    // The picture keeps its square from file to file; the name and the file's bar take the rest of the row.
    auto *file = new QHBoxLayout;
    file->setSpacing(12);
    file->addWidget(m_picture, 0, Qt::AlignVCenter);
    auto *fileText = new QVBoxLayout;
    fileText->setSpacing(10);
    // Equal stretches above and below keep the name and its bar centred beside the picture.
    fileText->addStretch(1);
    fileText->addWidget(m_fileName);
    fileText->addWidget(m_fileBar);
    fileText->addStretch(1);
    file->addLayout(fileText, 1);
    layout->addLayout(file);
}

void ProgressPanel::setValues(const QString &counter, const QString &currentFile, double fileProgress, double overallProgress)
{
    m_counter->setText(counter);
    m_overallBar->setValue(barValue(overallProgress));
    m_fileName->setText(currentFile);
    // The tooltip holds the whole name, however little of it the row has room for.
    m_fileName->setToolTip(currentFile);
    m_fileBar->setValue(barValue(fileProgress));
}

void ProgressPanel::setAmounts(const QString &line)
{
    m_amounts->setText(line);
}

QString ProgressPanel::amountsText() const
{
    return m_amounts->text();
}

QString ProgressPanel::counterText() const
{
    return m_counter->text();
}

} // namespace tarvane::app
