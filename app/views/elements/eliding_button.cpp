#include "app/views/elements/eliding_button.h"

#include <QResizeEvent>

#include <algorithm>

namespace tarvane::app {

namespace {
constexpr int kLeastCharacters = 6;
} // namespace

ElidingButton::ElidingButton(QWidget *parent) : QPushButton(parent)
{
    // May be narrower than it asks to be: a push button's own policy never is.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

void ElidingButton::setWholeText(const QString &leadIn, const QString &head, const QString &tail)
{
    if (leadIn == m_leadIn && head == m_head && tail == m_tail && !text().isEmpty())
        return;
    m_leadIn = leadIn;
    m_head = head;
    m_tail = tail;
    setText(wholeText());
    fitText();
    updateGeometry();
}

int ElidingButton::frameWidth() const
{
    return QPushButton::sizeHint().width() - fontMetrics().horizontalAdvance(text());
}

QSize ElidingButton::sizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    hint.setWidth(frameWidth() + fontMetrics().horizontalAdvance(wholeText()));
    return hint;
}

QSize ElidingButton::minimumSizeHint() const
{
    QSize hint = sizeHint();
    const int head = std::min(fontMetrics().horizontalAdvance(m_head), fontMetrics().averageCharWidth() * kLeastCharacters);
    hint.setWidth(frameWidth() + head);
    return hint;
}

void ElidingButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    fitText();
}

void ElidingButton::fitText()
{
    const int room = width() - frameWidth();
    const QFontMetrics metrics = fontMetrics();
    QString shown = wholeText();
    if (metrics.horizontalAdvance(shown) > room) {
        shown = m_head + m_tail;
        // The tail (a folder's free space) is worth more than all but the first few characters of the head.
        const int least = std::min(metrics.horizontalAdvance(m_head), metrics.averageCharWidth() * 3);
        if (metrics.horizontalAdvance(shown) > room && room - metrics.horizontalAdvance(m_tail) >= least)
            shown = metrics.elidedText(m_head, Qt::ElideRight, room - metrics.horizontalAdvance(m_tail)) + m_tail;
        else if (metrics.horizontalAdvance(shown) > room)
            shown = metrics.elidedText(m_head, Qt::ElideRight, std::max(0, room));
    }
    // Only the text changes: the size asked for is the whole text's, so the layout stays as it is.
    if (shown != text())
        setText(shown);
}

} // namespace tarvane::app
