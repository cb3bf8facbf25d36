#include "TSharpPicture.h"

#include "Resources.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>

TSharpPicture::TSharpPicture(QLabel *label, const QString &picture, const QString &doubleSize)
    : QObject(label)
    , FLabel(label)
    , FPicture(picture)
    , FDoubleSize(doubleSize)
{
    label->installEventFilter(this);
}

bool TSharpPicture::eventFilter(QObject *watched, QEvent *event)
{
    // A show comes before the first paint; a screen change before the
    // first paint on the new screen.
    if (watched == FLabel && (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal))
        Choose();
    return QObject::eventFilter(watched, event);
}

void TSharpPicture::Choose()
{
    const qreal ratio = FLabel->devicePixelRatio();
    const bool sharp = ratio > 1;
    if (FLoaded && sharp == FSharp)
        return;
    QPixmap pixmap = QPixmap::fromImage(ResourceImage(sharp ? FDoubleSize : FPicture));
    // Scaled contents would make a scaled copy even of a picture that fits
    // to the pixel; such a picture is drawn as it is, at the screen's ratio.
    const bool fits = pixmap.size() == FLabel->size() * ratio;
    pixmap.setDevicePixelRatio(fits ? ratio : 1.0);
    FLabel->setScaledContents(!fits);
    FLabel->setPixmap(pixmap);
    FLoaded = true;
    FSharp = sharp;
}
