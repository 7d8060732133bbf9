#pragma once

#include <QPushButton>

class QResizeEvent;

namespace tarvane::app {

// A button whose text gives way to the width it is given: a lead-in goes first ("Save to "), then its head is elided
// at its end down to some six characters with its tail whole ("Family ph... · 61.4 GB free"), and last the tail
// goes too ("Family photos"); it asks for the whole text's width when there is room.
class ElidingButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ElidingButton(QWidget *parent = nullptr);

    // The whole text is leadIn + head + tail; text() is what shows of it.
    void setWholeText(const QString &leadIn, const QString &head, const QString &tail = {});
    [[nodiscard]] QString wholeText() const { return m_leadIn + m_head + m_tail; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The button's width apart from its text: icon, padding, border.
    [[nodiscard]] int frameWidth() const;
    void fitText();

    QString m_leadIn;
    QString m_head;
    QString m_tail;
};

} // namespace tarvane::app
