#pragma once

#include "GameNews.h"
#include "TFileStore.h"
#include "TGameGrid.h"

#include <QString>

#include <optional>

enum class TAnswer { Yes, No, Cancel };

enum class TFileChoice { Load, Save };

// What the rules need from the window around them: places to show
// things, and questions for the player. The game decides everything and the
// hooks only show or ask, so none of them calls back into the game. The main
// window implements them with its widgets and dialogs; tests with plain fields.
class TGameHooks
{
public:
    // Colour every cell control from the grid, once per call.
    virtual void RefreshGrid(const TGameGrid &grid) = 0;
    // Text and visibility of the moves label (Label1) and the time label (Label2).
    virtual void SetLabel1(const QString &text, bool visible) = 0;
    virtual void SetLabel2(const QString &text, bool visible) = 0;
    // When the status texts are next due to change, in milliseconds from
    // now; nothing while none can change before the next move or command.
    // Each call replaces the one before.
    virtual void SetTimer1(std::optional<qint32> dueInMSecs) = 0;
    // What a press or a command did to the grid, for a screen reader: the
    // picture tells a sighted player, these words a blind one. A win is told
    // by its message instead.
    virtual void Announce(const TGameNews &news) = 0;
    // A modal message captioned with the application title, no icon, one OK button.
    virtual void ShowMessage(const QString &text) = 0;
    // The check mark of the design-mode menu entry.
    virtual void ShowDesignMode(bool on) = 0;
    // A modal Yes / No / Cancel question; closing it without an answer is Cancel.
    virtual TAnswer AskQuestion(const QString &question) = 0;
    // The file dialog for loading or for saving: the chosen file's full
    // name, or nothing when the player cancels it.
    virtual std::optional<QString> AskFileName(TFileChoice choice) = 0;
    // The file as it was when the last save dialog asked whether to replace
    // it; nothing where it asked no such question (the file was new).
    virtual std::optional<TFileSeen> ReplaceAskedAbout() { return std::nullopt; }

protected:
    // The game borrows its hooks and never deletes them, so neither may
    // anyone else through this interface. Not virtual, so no set of hooks
    // has a deleting destructor, which on 32-bit ARM hands back the pointer
    // it has just freed and so drew GCC 12's -Wuse-after-free.
    ~TGameHooks() = default;
};
