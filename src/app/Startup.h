#pragma once

class QWidget;

// Titles the application "Zorvane", names its desktop entry, gives it the
// program icon and registers the bundled fonts. Runs once, after the
// QApplication exists and before any window is made.
void InitApplication();

// Shows a window for the first time, centred in the work area of its screen
// and never above or left of it.
void ShowCentred(QWidget &window);
