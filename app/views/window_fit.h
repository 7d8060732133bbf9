#pragma once

class QWidget;

namespace tarvane::app {

// Shrinks a window that does not fit the available area of its screen (large scaling on a small screen)
// to that area, its minimum size included, and moves it fully onto the area, so no button is off-screen.
void fitWindowToScreen(QWidget *window);

} // namespace tarvane::app
