#include "Startup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QScreen>
#include <QTranslator>
#include <QWidget>
#include <QtEndian>

#include <algorithm>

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
}

void RegisterBundledFonts()
{
    static const bool registered = [] {
        // Bundled, so the texts look the same on every machine.
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/tahoma.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/ms_sans_serif.ttf"));
        return true;
    }();
    Q_UNUSED(registered);
}

QImage ResourceImage(const QString &path)
{
    const QResource resource(path);
    const uchar *data = resource.data();
    const qint64 size = resource.size();
    const auto field = [&](int offset, auto type) {
        using T = decltype(type);
        return offset + qint64(sizeof(T)) <= size ? qFromLittleEndian<T>(data + offset) : T(0);
    };
    if (data && resource.compressionAlgorithm() == QResource::NoCompression && size > 54
        && data[0] == 'B' && data[1] == 'M') {
        const quint32 offset = field(10, quint32());
        const qint32 width = field(18, qint32());
        const qint32 height = field(22, qint32());
        const quint16 bits = field(28, quint16());
        const quint32 compression = field(30, quint32());
        // Only top-down rows (a negative height) have the order of a QImage.
        if (field(14, quint32()) >= 40 && bits == 32 && compression == 0 && width > 0 && height < 0
            && offset + qint64(width) * -height * 4 <= size
            && reinterpret_cast<quintptr>(data + offset) % alignof(quint32) == 0)
            return QImage(data + offset, width, -height, width * 4, QImage::Format_RGB32);
    }
    return QImage(path);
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
