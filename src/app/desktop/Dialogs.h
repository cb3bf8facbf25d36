#pragma once

class QDialog;
class QFileDialog;
class QWidget;

// Qt's own dialogs on every desktop, for the whole program: the desktops'
// file dialogs (GTK's, KDE's, the portal's) speak the desktop's language,
// not the German stock texts. Once, before any dialog is made.
void UseQtDialogs();

// A file dialog's texts that a platform theme would still give in its own
// language (KDE's Cancel), in the stock German.
void SpeakStockTexts(QFileDialog &dialog);

// Shows a modal window of owner and waits for it. owner asks for the
// activation back when it closes, which a window manager would hand it
// anyway; without one, its keys and its focused cell would stay dead.
int ExecModal(QDialog &dialog, QWidget &owner);
