#include "Resources.h"

#include <QFontDatabase>
#include <QImage>
#include <QResource>
#include <QString>
#include <QtEndian>

void RegisterBundledFonts()
{
    // The static's initialiser runs once, so repeated calls add no font twice; QFontDatabase needs
    // the application object to exist first.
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
            && reinterpret_cast<quintptr>(data + offset) % alignof(quint32) == 0) {
            // The bitmap's pixels are little-endian words, as a QImage's
            // are only on a little-endian machine; elsewhere one copy puts
            // each word in the machine's order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            return QImage(data + offset, width, -height, width * 4, QImage::Format_RGB32);
#else
            QImage image(width, -height, QImage::Format_RGB32);
            if (!image.isNull())
                qFromLittleEndian<quint32>(data + offset, qsizetype(width) * -height, image.bits());
            return image;
#endif
        }
    }
    return QImage(path);
}
