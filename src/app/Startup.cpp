#include "Startup.h"

#include "Dialogs.h"
#include "Resources.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTranslator>

void InitApplication()
{
    // The name alone: a display name would be appended to every window
    // title by X11 window managers, and message boxes read it as their
    // caption either way.
    QApplication::setApplicationName(QStringLiteral("Zorvane"));
    // Wayland launchers find the window's desktop entry, and so its icon, by this name.
    QApplication::setDesktopFileName(QStringLiteral("io.github.zorvane.Zorvane"));
    // From pixels, not a file name: a named file would wake the icon and
    // image plugin loaders for one 32 x 32 picture.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ResourceImage(QStringLiteral(":/zorvane-32.bmp")))));
    // The toolkit's stock texts ("Strg+O", "Entf", "&Ja") are German; the
    // program's own stay English. Stored uncompressed, so the translator
    // reads the resource in place.
    static QTranslator stockTexts;
    if (stockTexts.load(QStringLiteral(":/translations/qtbase_de.qm")))
        QApplication::installTranslator(&stockTexts);
    UseQtDialogs();
}
