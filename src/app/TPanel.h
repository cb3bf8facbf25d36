#pragma once

#include <QColor>
#include <QWidget>

// A cell control: a square with a one-pixel raised bevel, filled with its
// colour. Tag carries the cell number it shows. It takes no focus; a click
// is a left press and release over the control, and the second press of a
// double-click is no click.
//
// Assistive technology sees it as a toggle button named after its place
// ("Row 2, column 3"), checked while it is lit, whose Press action emits
// Click as a left click does.
class TPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)

public:
    explicit TPanel(QWidget *parent = nullptr);

    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    QColor Color() const { return FColor; }
    // Repaints only when the colour changes.
    void SetColor(const QColor &color);
    // Yellow: the window paints lit cells in it, and it is what "on" means here.
    static QColor LitColor() { return QColor(255, 255, 0); }
    bool IsLit() const { return FColor == LitColor(); }

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int FTag = 0;
    QColor FColor;
    bool FLeftDown = false;
};
