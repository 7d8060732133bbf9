#pragma once

// Stands in for the screens until they exist: the module's title and one status line.
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tarvane::app {

class PlaceholderView : public QWidget
{
public:
    explicit PlaceholderView(QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        auto *title = new QLabel(QStringLiteral("Tarvane"), this);
        layout->addWidget(title);
        layout->addWidget(m_status = new QLabel(this));
        layout->addStretch();
    }

    void setStatus(const QString &text) { m_status->setText(text); }

private:
    QLabel *m_status = nullptr;
};

} // namespace tarvane::app
