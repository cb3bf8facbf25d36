#pragma once

// Titles the application "Zorvane", names its desktop entry, gives it the
// program icon and installs the German stock texts. Runs once, after the
// QApplication exists and before any window is made.
void InitApplication();
