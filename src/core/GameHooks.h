#pragma once

#include <QString>

// What the puzzle core needs from the window around it. The main window
// implements it with its widgets; tests implement it with plain fields.
class TGameHooks
{
public:
    virtual ~TGameHooks() = default;

    // The check mark of the design-mode menu entry.
    virtual bool IsDesignMode() const = 0;
    // Switch design mode and run what follows from it; leaving design mode
    // asks nothing and resets the counters.
    virtual void SetDesignMode(bool value) = 0;
    // Recolour every cell control from the grid, once per call.
    virtual void RefreshGrid() = 0;
    // Text and visibility of the moves label (Label1) and the time label (Label2).
    virtual void SetLabel1(const QString &text, bool visible) = 0;
    virtual void SetLabel2(const QString &text, bool visible) = 0;
    // A modal message captioned with the application title, no icon, one OK button.
    virtual void ShowMessage(const QString &text) = 0;
};
