#include "Startup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

#include <algorithm>

void InitApplication()
{
    // The name alone: a display name would be appended to every window
    // title by X11 window managers, and message boxes read it as their
    // caption either way.
    QApplication::setApplicationName(QStringLiteral("Zorvane"));
    // Wayland launchers find the window's desktop entry, and so its icon, by this name.
    QApplication::setDesktopFileName(QStringLiteral("io.github.zorvane.Zorvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zorvane-32.png")));
    // Bundled, so the status texts look the same on every machine.
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/tahoma.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/ms_sans_serif.ttf"));
    // The toolkit's stock texts ("Strg+O", "Entf", "&Ja") are German; the
    // program's own stay English.
    static QTranslator stockTexts;
    if (stockTexts.load(QStringLiteral(":/translations/qtbase_de.qm")))
        QApplication::installTranslator(&stockTexts);
}

void CentreOnScreen(QWidget &window, const QScreen *screen)
{
    const QRect area = screen->availableGeometry();
    // Before the first showing the frame is not known yet; the client size stands in.
    const QSize size = window.frameGeometry().size();
    window.move(std::max(area.left(), area.left() + (area.width() - size.width()) / 2),
                std::max(area.top(), area.top() + (area.height() - size.height()) / 2));
}

void ShowCentred(QWidget &window)
{
    CentreOnScreen(window, window.screen());
    window.show();
}
