#pragma once

class QScrollArea;
class QWidget;

namespace tarvane::app {

// A screen's column of content in a frameless scroll area that scrolls only up and down: at a large scale or in a
// small window every part stays reachable. The column fills the height it is given and grows past it as its
// contents need, then scrolls. Tab skips the scrolling frame and goes to the controls inside.
[[nodiscard]] QScrollArea *scrollingColumn(QWidget *column);

} // namespace tarvane::app
