#include "TPanel.h"

#include <QMouseEvent>
#include <QPainter>

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
    , FColor(palette().color(QPalette::Button))
{
    setFocusPolicy(Qt::NoFocus);
    // Every pixel is painted, so Qt need not clear or blend the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::SetColor(const QColor &color)
{
    if (color == FColor)
        return;
    FColor = color;
    update();
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor highlight = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    const int w = width();
    const int h = height();
    painter.fillRect(1, 1, w - 2, h - 2, FColor);
    // The shadow owns the top-right and bottom-left corner pixels.
    painter.fillRect(0, 0, w - 1, 1, highlight);
    painter.fillRect(0, 0, 1, h - 1, highlight);
    painter.fillRect(w - 1, 0, 1, h, shadow);
    painter.fillRect(0, h - 1, w, 1, shadow);
}

void TPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FLeftDown = true;
}

void TPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !FLeftDown)
        return;
    FLeftDown = false;
    // Qt keeps sending to the pressed control while the button is down, so
    // a release over another control arrives here with a position outside.
    if (rect().contains(event->position().toPoint()))
        emit Click();
}

void TPanel::mouseDoubleClickEvent(QMouseEvent *)
{
    // The first press and release already clicked; the second press must not.
    FLeftDown = false;
}
