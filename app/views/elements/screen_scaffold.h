#pragma once

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QResizeEvent;
class QVBoxLayout;

namespace tarvane::app {

// The frame every screen shares: a flat title bar, the screen's body, and a bar pinned at the bottom.
class ScreenScaffold : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenScaffold(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    [[nodiscard]] QString title() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

    // Content goes here, top to bottom, 16 units from the window's edges.
    [[nodiscard]] QVBoxLayout *body() const { return m_body; }
    // Buttons go here.
    [[nodiscard]] QHBoxLayout *bottomBar() const { return m_bottom; }

private:
    QLabel *m_title;
    QVBoxLayout *m_body;
    QHBoxLayout *m_bottom;
};

} // namespace tarvane::app
