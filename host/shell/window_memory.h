#pragma once

#include <QSize>

#include <optional>

class QWidget;

namespace tarvane::host {

// The window's size (its content, as when it is not maximised) and whether it was maximised, as the last run left
// it: kept in the user's settings store under "window/", beside the application's own settings.
struct RememberedWindow {
    QSize size;
    bool maximised = false;
};

// None the first time, or when what is stored is no size.
[[nodiscard]] std::optional<RememberedWindow> recallWindow();
void rememberWindow(const QWidget &window);

} // namespace tarvane::host
