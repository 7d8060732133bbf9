#pragma once

class QWidget;

namespace tarvane::app {

// Shrinks a window that does not fit the available area of its screen (large scaling on a small screen)
// to that area, its minimum size included, and moves it fully onto the area, so no button is off-screen.
void fitWindowToScreen(QWidget *window);

// Fits the widget's window again once it is shown and the window manager has framed it: only then is the frame's
// size known, and a window placed at the screen's top edge before that has its title bar above the screen. The
// widget may be put into its window later.
void keepFramedWindowOnScreen(QWidget *widget);

} // namespace tarvane::app
