#pragma once

class QImage;
class QScreen;
class QString;
class QWidget;

// Titles the application "Zorvane", names its desktop entry, gives it the
// program icon and installs the German stock texts. Runs once, after the
// QApplication exists and before any window is made.
void InitApplication();

// Registers the bundled fonts the first time a window needs them: the status
// texts only appear after the first move and the About box on demand, so
// the first paint goes without.
void RegisterBundledFonts();

// A picture from the resources. A 32-bit top-down bitmap stored uncompressed
// is shown where it lies, neither decoded nor copied; anything else is read
// as usual.
QImage ResourceImage(const QString &path);

// Moves a window to the middle of the work area of a screen, never above or
// left of it.
void CentreOnScreen(QWidget &window, const QScreen *screen);

// Shows a window for the first time, centred in the work area of its screen
// and never above or left of it.
void ShowCentred(QWidget &window);
