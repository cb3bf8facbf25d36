/*
 * Gives one particular widget an accessible interface with a child order of its own. The child
 * list is built afresh from the widget's current children and the announcer at each query, and the
 * count, the lookup by index and the reverse lookup all use it, so their indexes agree. The hit
 * test goes through the widgets alone.
 */
#include "TClientAreaAccessible.h"

#include "TAnnouncer.h"

#include <QWidget>

namespace {

QAccessibleInterface *ClientAreaAccessibleFactory(const QString &className, QObject *object)
{
    // Matches the one plain QWidget with this name directly under the main form; null for anything
    // else leaves the choice to Qt's other factories.
    if (className == QLatin1String("QWidget") && object && object->objectName() == QLatin1String("ClientArea")
        && object->parent() && object->parent()->inherits("TMainForm"))
        return new TClientAreaAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

TClientAreaAccessible::TClientAreaAccessible(QWidget *clientArea)
    : QAccessibleWidget(clientArea, QAccessible::Pane)
{
}

void TClientAreaAccessible::Install()
{
    // The static's initialiser runs once, so further calls do not install the factory again.
    static const bool installed = (QAccessible::installFactory(ClientAreaAccessibleFactory), true);
    Q_UNUSED(installed);
}

QWidgetList TClientAreaAccessible::Children() const
{
    QWidgetList children;
    const QObjectList objects = widget()->children();
    // Skips children that are no widgets, such as the announcer, and those that are windows of
    // their own.
    for (QObject *object : objects)
        if (object->isWidgetType() && !static_cast<QWidget *>(object)->isWindow())
            children.append(static_cast<QWidget *>(object));
    // Painted first, read last.
    if (!children.isEmpty())
        children.append(children.takeFirst());
    return children;
}

QAccessibleInterface *TClientAreaAccessible::Announcer() const
{
    // Null until the announcer exists: the main form makes it after the widgets, and a query may
    // come in between.
    const auto *announcer = widget()->findChild<TAnnouncer *>(QString(), Qt::FindDirectChildrenOnly);
    return announcer ? announcer->Interface() : nullptr;
}

QList<QAccessibleInterface *> TClientAreaAccessible::Interfaces() const
{
    QList<QAccessibleInterface *> interfaces;
    const QWidgetList children = Children();
    for (QWidget *child : children)
        interfaces.append(QAccessible::queryAccessibleInterface(child));
    // With two cells and the picture, size 3 gives index 2: cell, cell, status bar, picture. For
    // an empty list qMax turns -1 into 0.
    if (QAccessibleInterface *announcer = Announcer())
        interfaces.insert(qMax(0, interfaces.size() - 1), announcer);
    return interfaces;
}

int TClientAreaAccessible::childCount() const
{
    return int(Interfaces().size());
}

QAccessibleInterface *TClientAreaAccessible::child(int index) const
{
    const QList<QAccessibleInterface *> interfaces = Interfaces();
    return index >= 0 && index < interfaces.size() ? interfaces.at(index) : nullptr;
}

int TClientAreaAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return child ? int(Interfaces().indexOf(const_cast<QAccessibleInterface *>(child))) : -1;
}

QAccessibleInterface *TClientAreaAccessible::childAt(int x, int y) const
{
    const QWidgetList children = Children();
    for (QWidget *child : children) {
        // Hidden widgets keep their geometry and would otherwise catch the point.
        if (!child->isVisible())
            continue;
        // The first hit wins, which relies on Children() putting the picture last. Both the point
        // and rect() are in screen coordinates.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
        if (iface && iface->rect().contains(x, y))
            return iface;
    }
    return nullptr;
}
