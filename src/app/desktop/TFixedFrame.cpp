/*
 * Sets a window's title-bar buttons once, then watches its state changes and takes back those that
 * fill the screen.
 */
#include "TFixedFrame.h"

#include <QEvent>
#include <QWidget>

TFixedFrame::TFixedFrame(QWidget &window, TKind kind)
    : QObject(&window)
    , FWindow(window)
{
    // Without CustomizeWindowHint, Qt could add its default buttons to these.
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowCloseButtonHint;
    if (kind == TKind::MainWindow)
        flags |= Qt::Window | Qt::WindowMinimizeButtonHint;
    else
        flags |= Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
    window.setWindowFlags(flags);
    window.installEventFilter(this);
}

bool TFixedFrame::eventFilter(QObject *watched, QEvent *event)
{
    constexpr Qt::WindowStates filling = Qt::WindowMaximized | Qt::WindowFullScreen;
    // Clearing the bits sends a second state change, which fails this test, so the filter doesn't
    // loop; a minimised bit survives.
    if (watched == &FWindow && event->type() == QEvent::WindowStateChange && (FWindow.windowState() & filling))
        FWindow.setWindowState(FWindow.windowState() & ~filling);
    return false;
}
