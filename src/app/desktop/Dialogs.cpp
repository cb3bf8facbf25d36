#include "Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>

void UseQtDialogs()
{
    // For the whole program, not dialog by dialog: a platform theme's dialog
    // (KDE's builds a whole file widget) is not even made behind each one.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void SpeakStockTexts(QFileDialog &dialog)
{
    dialog.setLabelText(QFileDialog::Reject, QCoreApplication::translate("QPlatformTheme", "Cancel"));
}

int ExecModal(QDialog &dialog, QWidget &owner)
{
    const int result = dialog.exec();
    // A file dialog accepted by Return while its name completion is open
    // leaves that list on screen, where it would take the next key or click.
    for (QWidget *popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    owner.activateWindow();
    return result;
}
