#pragma once

class QScreen;
class QWidget;

// Moves a window to the middle of the work area of a screen, never above or
// left of it.
void CentreOnScreen(QWidget &window, const QScreen *screen);

// Shows a window for the first time, centred in the work area of its screen
// and never above or left of it.
void ShowCentred(QWidget &window);
