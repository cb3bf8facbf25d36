#pragma once

#include <QEvent>
#include <QWidget>

// A cell control: a square with a one-pixel raised bevel, filled yellow while
// its cell is lit and silver while not. While the desktop asks for higher
// contrast (TContrast) an unlit cell is dark grey, every cell has a white
// frame and a lit one a black disc. Tag carries the cell number it shows.
// A click is a left press and release over the control, and the second press
// of a double-click is no click.
//
// From the keyboard the cell is part of a grid that the window makes one Tab
// stop: Space and Return click it, an arrow key asks for a step to the next
// cell. While the window says the keyboard is in use, the focused cell draws
// a focus mark; otherwise the focus leaves no trace.
//
// Assistive technology sees a check box named after its place ("Row 2,
// column 3"), checked while lit. Its Press action clicks it once the call has
// returned, so a press that brings up a modal box does not hold the caller.
class TPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TPanel(QWidget *parent = nullptr);

    int Tag() const { return FTag; }
    // A changed Tag is sent to the cell as an event of TagChangeEvent's
    // type, for a window that watches its cells' events.
    void SetTag(int tag);
    static QEvent::Type TagChangeEvent();
    bool IsLit() const { return FLit; }
    // Repaints, and tells assistive technology, only when the state changes.
    void SetLit(bool lit);
    // The same without telling: for the focused cell of a press that the
    // window tells in words of its own, which a screen reader would otherwise
    // precede with "checked". RestateFocus() then brings the reader's copy of
    // the cell's state up to date without a word.
    void SetLitUntold(bool lit);
    void RestateFocus();
    void SetFocusMarkShown(bool shown);

signals:
    void Click();
    void Step(int rows, int columns);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int FTag = 0;
    bool FLit = false;
    bool FFocusMarkShown = false;
    bool FLeftDown = false;
};
