/*
 * Copies text character by character, adding a zero-width space wherever a line may break.
 */
#include "app/views/elements/wrap_points.h"

namespace tarvane::app {

namespace {
constexpr QChar kZeroWidthSpace(0x200B);

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\' || c == u'_' || c == u'-' || c == u'.';
}
} // namespace

QString withWrapPoints(const QString &text)
{
    QString wrapped;
    wrapped.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (const QChar c : text) {
        wrapped.append(c);
        if (c.isSpace()) {
            run = 0;
            continue;
        }
        ++run;
        // A break after a high surrogate would split the pair, so it waits for the next character,
        // making that run 25 long.
        if ((isSeparator(c) || run >= kLongestRun) && !c.isHighSurrogate()) {
            wrapped.append(kZeroWidthSpace);
            run = 0;
        }
    }
    return wrapped;
}

} // namespace tarvane::app
