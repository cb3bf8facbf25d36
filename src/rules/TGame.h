#pragma once

#include "DateTime.h"
#include "GameHooks.h"
#include "RandomSource.h"
#include "TGameGrid.h"

// The puzzle: the grid and the rule of a press, design mode, the move counter
// and clock, the cell click with its win check, the random scramble and the
// menu's commands. It knows the window only through TGameHooks, and takes its
// clock and random numbers from sources that tests replace.
class TGame
{
public:
    TGame(TGameHooks &hooks, const TClock &clock, TRandomSource &random);

    // Grid.
    void ToggleCell(int row, int column);
    void PressCell(int row, int column, bool refresh);
    void ClearGrid(bool refresh);
    bool IsGridClear() const;
    bool IsDesignMode() const { return FDesignMode; }
    bool Cell(int row, int column) const { return GameGrid[row][column]; }
    const TGameGrid &Grid() const { return GameGrid; }

    // Game progress.
    void Panel1Click(int cellNumber);
    void CountMove();
    void ResetCounters();
    void Timer1Timer();
    qint32 Moves() const { return FMoves; }
    TDateTime StartTime() const { return FStartTime; }
    // The board row by row, and once a game is under way the moves and the
    // clock as the status texts show them.
    QString BoardText() const;

    // Random puzzle.
    void Newgame1Click();
    // Presses a random cell, a lit one while any is lit; no refresh.
    void RandomPress();

    // The grid file. A failure throws TFailure and changes nothing.
    void LoadGridFromFile(const QString &fileName);
    // Given seen, only over that file as the player was asked about it.
    void SaveGridToFile(const QString &fileName, const std::optional<TFileSeen> &seen = std::nullopt) const;

    // Commands. A failure throws TFailure and ends the command.
    void FormCreate();
    void Cleargrid1Click();
    void Loadgrid1Click();
    void Save1Click();
    void Designmode1Click();
    void SetDesignMode(bool value);

    static QString MovesText(qint32 moves);
    static QString TimeText(qint32 seconds);
    static QString CongratulationText(qint32 moves, qint32 seconds);

private:
    qint32 ElapsedSeconds() const;
    void Announce(TGameNews::TKind kind);

    TGameHooks &FHooks;
    const TClock &FClock;
    TRandomSource &FRandom;

    TDateTime FStartTime = 0;
    qint32 FMoves = 0;
    // The time the status text shows.
    qint32 FShownSeconds = 0;
    TGameGrid GameGrid{};
    bool FDesignMode = false;
};
