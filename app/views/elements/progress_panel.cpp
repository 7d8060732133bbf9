#include "app/views/elements/progress_panel.h"

#include "app/views/elements/elided_label.h"
#include "app/views/elements/styled_label.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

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
    const double limited = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    return static_cast<int>(std::lround(limited * ProgressPanel::kBarSteps));
}

} // namespace

ProgressPanel::ProgressPanel(QWidget *parent)
    : QWidget(parent)
    , m_unit(styledLabel(TextStyle::titleMedium))
    , m_overallBar(makeBar(u"OverallBar"_s))
    , m_fileName(new ElidedLabel)
    , m_fileBar(makeBar(u"FileBar"_s))
{
    m_fileName->setFont(AppTheme::light().font(TextStyle::bodyMedium));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_unit);
    layout->addWidget(m_overallBar);
    layout->addSpacing(4);
    layout->addWidget(m_fileName);
    layout->addWidget(m_fileBar);
}

void ProgressPanel::setValues(std::int64_t index, std::int64_t total, const QString &currentFile, double fileProgress,
                              double overallProgress)
{
    m_unit->setText(QString::number(index) + u" of "_s + QString::number(total));
    m_overallBar->setValue(barValue(overallProgress));
    m_fileName->setText(currentFile);
    m_fileName->setToolTip(currentFile);
    m_fileBar->setValue(barValue(fileProgress));
}

QString ProgressPanel::unitText() const
{
    return m_unit->text();
}

} // namespace tarvane::app
