#pragma once

#include <QAccessibleWidget>

// The client area as assistive technology reads it. The picture lies under
// everything else, so it comes last: a hit test, and a screen reader's mouse
// review, which takes the first child under the pointer, find the cell or the
// status text on top of it. Before the picture comes the announcer, which has
// no widget. The window names the client area after the moves and the time,
// shown or not, so a screen reader says how far the game has come on the way
// into the grid and in its "where am I" on a cell.
class TClientAreaAccessible : public QAccessibleWidget
{
public:
    explicit TClientAreaAccessible(QWidget *clientArea);

    // Once, before the main window makes its widgets, which may be asked for
    // their interfaces at once.
    static void Install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    QWidgetList Children() const;
    QAccessibleInterface *Announcer() const;
    QList<QAccessibleInterface *> Interfaces() const;
};
