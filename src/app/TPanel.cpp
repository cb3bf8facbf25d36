#include "TPanel.h"

#include "TContrast.h"
#include "TGameGrid.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor LitColor(255, 255, 0);
const QColor UnlitColor(192, 192, 192);
// At higher contrast a dark cell stands against the lit yellow at 9.7 : 1,
// where silver stands at 1.7 : 1.
const QColor StarkUnlitColor(64, 64, 64);

// A check box: the role whose state this desktop's screen reader speaks,
// on focus ("checked", "not checked") and when it changes under the focus.
class TPanelAccessible : public QAccessibleWidget
{
public:
    explicit TPanelAccessible(TPanel *panel)
        : QAccessibleWidget(panel, QAccessible::CheckBox)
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
        // Only one cell is a Tab stop, but the arrow keys reach them all.
        state.focusable = true;
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()};
    }

    void doAction(const QString &actionName) override
    {
        // Queued: the caller has its answer before the click's road runs,
        // congratulation box and all.
        if (actionName == pressAction())
            QMetaObject::invokeMethod(Panel(), &TPanel::Click, Qt::QueuedConnection);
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
{
    // Once, before the first cell can be asked for its interface.
    static const bool factoryInstalled = (QAccessible::installFactory(PanelAccessibleFactory), true);
    Q_UNUSED(factoryInstalled);
    // The window hands the one Tab stop of the grid from cell to cell.
    setFocusPolicy(Qt::NoFocus);
    // Every pixel is painted, so Qt need not clear or blend the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&TContrast::Instance(), &TContrast::Changed, this, qOverload<>(&QWidget::update));
}

void TPanel::SetTag(int tag)
{
    if (tag == FTag)
        return;
    FTag = tag;
    QEvent changed(TagChangeEvent());
    QCoreApplication::sendEvent(this, &changed);
}

QEvent::Type TPanel::TagChangeEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void TPanel::SetLitUntold(bool lit)
{
    if (lit == FLit)
        return;
    FLit = lit;
    update();
}

void TPanel::RestateFocus()
{
    // A focus event for the object it already stands on makes a screen
    // reader read the object's states afresh, and say nothing.
    QAccessibleEvent focus(this, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void TPanel::SetLit(bool lit)
{
    if (lit == FLit)
        return;
    SetLitUntold(lit);
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TPanel::SetFocusMarkShown(bool shown)
{
    if (shown == FFocusMarkShown)
        return;
    FFocusMarkShown = shown;
    if (hasFocus())
        update();
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const int thick = qMax(2, w / 27);
    const bool stark = TContrast::Instance().High();
    const QColor fill = FLit ? LitColor : stark ? StarkUnlitColor : UnlitColor;
    if (stark) {
        // Told apart without colour too: a white frame holds every cell
        // against the dark picture, and a lit one carries a black disc.
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(rect().adjusted(thick, thick, -thick, -thick), fill);
    } else {
        const QColor highlight = palette().color(QPalette::Light);
        const QColor shadow = palette().color(QPalette::Dark);
        painter.fillRect(1, 1, w - 2, h - 2, fill);
        // The shadow owns the top-right and bottom-left corner pixels.
        painter.fillRect(0, 0, w - 1, 1, highlight);
        painter.fillRect(0, 0, 1, h - 1, highlight);
        painter.fillRect(w - 1, 0, 1, h, shadow);
        painter.fillRect(0, h - 1, w, 1, shadow);
    }
    if (FFocusMarkShown && hasFocus()) {
        // Black on white reads on yellow and on silver alike; a dark cell
        // takes it the other way round.
        const bool dark = stark && !FLit;
        const int inset = w / 10;
        const QRect outer = rect().adjusted(inset, inset, -inset, -inset);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? Qt::black : Qt::white);
        painter.drawRect(outer.adjusted(-1, -1, 1, 1));
        painter.setBrush(dark ? Qt::white : Qt::black);
        painter.drawRect(outer);
        painter.setBrush(fill);
        painter.drawRect(outer.adjusted(thick, thick, -thick, -thick));
    }
    if (stark && FLit) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(rect()).center(), w / 5.0, h / 5.0);
    }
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

void TPanel::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter counts as Return; any other modifier leaves the key
    // to the window.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key presses once, as a held mouse button does.
        if (!event->isAutoRepeat())
            emit Click();
        break;
    case Qt::Key_Left:
        emit Step(0, -1);
        break;
    case Qt::Key_Right:
        emit Step(0, 1);
        break;
    case Qt::Key_Up:
        emit Step(-1, 0);
        break;
    case Qt::Key_Down:
        emit Step(1, 0);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TPanel::focusInEvent(QFocusEvent *)
{
    // Without the mark the focus changes no pixel, and so repaints nothing.
    if (FFocusMarkShown)
        update();
}

void TPanel::focusOutEvent(QFocusEvent *)
{
    if (FFocusMarkShown)
        update();
}

bool TPanel::focusNextPrevChild(bool next)
{
    const bool moved = QWidget::focusNextPrevChild(next);
    // The grid's one stop leads back to itself: the focus stays, so nothing
    // tells the player where it is unless the cell says so again.
    if (moved && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    return moved;
}
