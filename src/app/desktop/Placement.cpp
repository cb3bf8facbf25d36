#include "Placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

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
