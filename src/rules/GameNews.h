#pragma once

#include "TGameGrid.h"

#include <QString>

// What a move or a command did to the grid, for a player who hears the game
// instead of seeing it: the facts, and the few words they are spoken in. The
// words are short, as they are heard hundreds of times in a game.
struct TGameNews
{
    enum class TKind { Press, NewGame, Cleared, Loaded };

    TKind Kind = TKind::Press;
    // The pressed cell, counted from 0, and whether it is lit now (Press only).
    int Row = -1;
    int Column = -1;
    bool Lit = false;
    int LitCount = 0;

    // "On, 7 lit." after a press; "New game, 13 lit." and the like after a command.
    QString Text() const;
};

// The whole board in one breath, row by row, each by its lit columns:
// "Row 1, 2 and 4. Row 2, none. Row 3, all. …"
QString BoardText(const TGameGrid &grid);
// The same, ending with the status texts, as a sighted player sees them
// with the board at a glance: "… Row 5, none. 3 moves, 00:42."
QString BoardText(const TGameGrid &grid, const QString &movesText, const QString &timeText);

int LitCount(const TGameGrid &grid);
