#pragma once

// Picks the window system the desktop serves this Qt best on, unless the
// user chose one (QT_QPA_PLATFORM). Runs before the QApplication exists.
void ChooseWindowSystem();
