#pragma once

#include <QObject>

class QWidget;

// Keeps a window at its size on every desktop: its title bar offers the
// system menu, close and, where asked, minimise, never maximise; and a
// desktop's request to fill the screen anyway (a title bar's double-click,
// a key) is turned back. Made before the window is shown, as its child.
class TFixedFrame : public QObject
{
    Q_OBJECT

public:
    enum class TKind { MainWindow, Dialog };

    TFixedFrame(QWidget &window, TKind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &FWindow;
};
