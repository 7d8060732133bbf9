#pragma once

#include <QWidget>

namespace tarvane::app {

// A single line of text that ends in an ellipsis when it does not fit its width.
class ElidedLabel : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    // Where the ellipsis goes; at the end unless told otherwise (a path reads better cut in the middle).
    void setElideMode(Qt::TextElideMode mode);
    [[nodiscard]] QString text() const { return m_text; }
    // What is drawn at the current width.
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};

} // namespace tarvane::app
