#include "TPanel.h"

#include "TGameGrid.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A checkable button, as Qt describes its own toggle buttons. Qt 6.4's AT-SPI
// bridge maps no role to a toggle button: it sends a push button whose
// checked state follows the cell, as for a checkable QPushButton.
class TPanelAccessible : public QAccessibleWidget
{
public:
    explicit TPanelAccessible(TPanel *panel)
        : QAccessibleWidget(panel, QAccessible::Button)
    {
    }

    TPanel *Panel() const { return static_cast<TPanel *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        const int number = Panel()->Tag();
        if (t != QAccessible::Name || number < 1 || number > CellCount)
            return QAccessibleWidget::text(t);
        return QStringLiteral("Row %1, column %2").arg(CellRow(number) + 1).arg(CellColumn(number) + 1);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Panel()->IsLit();
        return state;
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << pressAction();
    }

    void doAction(const QString &actionName) override
    {
        // The very signal a left click emits, so the press takes the click's road.
        if (actionName == pressAction())
            emit Panel()->Click();
        else
            QAccessibleWidget::doAction(actionName);
    }

};

QAccessibleInterface *PanelAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TPanel") && object && object->isWidgetType())
        return new TPanelAccessible(static_cast<TPanel *>(object));
    return nullptr;
}

} // namespace

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
    , FColor(palette().color(QPalette::Button))
{
    // Once, before the first cell can be asked for its interface.
    static const bool factoryInstalled = (QAccessible::installFactory(PanelAccessibleFactory), true);
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::NoFocus);
    // Every pixel is painted, so Qt need not clear or blend the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::SetColor(const QColor &color)
{
    if (color == FColor)
        return;
    const bool wasLit = IsLit();
    FColor = color;
    update();
    if (IsLit() != wasLit) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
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
