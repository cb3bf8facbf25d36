#pragma once

class QScreen;
class QWidget;

// Titles the application "Zorvane", names its desktop entry, gives it the
// program icon and registers the bundled fonts. Runs once, after the
// QApplication exists and before any window is made.
void InitApplication();

// Moves a window to the middle of the work area of a screen, never above or
// left of it.
void CentreOnScreen(QWidget &window, const QScreen *screen);

// Shows a window for the first time, centred in the work area of its screen
// and never above or left of it.
void ShowCentred(QWidget &window);
