#include "WindowSystem.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

void ChooseWindowSystem()
{
    // GNOME draws no title bars for Wayland windows, and Qt before 6.8 draws
    // a foreign one that offers to maximize, tells the compositor a size
    // without it, and leaves every window and dialog where the compositor
    // puts them, in the top-left corner. Through Xwayland GNOME draws its own
    // title bar, honours the fixed size and the dialogs' kind, and the game
    // centres its windows itself; the price is a soft picture at the
    // fractional scales that GNOME 43 has as an experiment.
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY")
        || qgetenv("XDG_SESSION_TYPE") != "wayland")
        return;
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").split(':');
    if (desktops.contains("GNOME"))
        qputenv("QT_QPA_PLATFORM", "xcb");
#endif
}
