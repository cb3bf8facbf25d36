#pragma once

#include "TGame.h"

#include <QList>
#include <QStringList>
#include <QTest>

// Plain stand-ins for the window, the clock and the random generator.

class TFakeClock final : public TClock
{
public:
    TDateTime Value = 46000.5; // some day at noon
    TDateTime Now() const override { return Value; }
    void AddSeconds(double seconds) { Value += seconds / 86400.0; }
};

// Hands out scripted draws and records the bound asked for each.
class TScriptedRandom final : public TRandomSource
{
public:
    QList<int> Draws;
    QList<int> Bounds;
    int Random(int n) override
    {
        Bounds.append(n);
        // A scramble that wants more draws than scripted would loop for ever.
        if (Draws.isEmpty())
            qFatal("random source ran out of scripted draws");
        const int value = Draws.takeFirst();
        if (value < 0 || value >= n)
            qWarning("scripted draw %d is outside 0…%d", value, n - 1);
        return value;
    }
};

class TFakeHooks final : public TGameHooks
{
public:
    TGame *Game = nullptr;
    bool DesignMode = false;
    int Refreshes = 0;
    int DesignModeSwitches = 0;
    QString Label1Text = QStringLiteral("x moves");
    QString Label2Text = QStringLiteral("xx:xx");
    bool Label1Visible = false;
    bool Label2Visible = false;
    QStringList Messages;
    // The grid as RefreshGrid saw it each time.
    QList<TGameGrid> Refreshed;

    bool IsDesignMode() const override { return DesignMode; }
    void SetDesignMode(bool value) override
    {
        DesignMode = value;
        ++DesignModeSwitches;
        // What the design-mode command does when it is switched off.
        Game->ResetCounters();
    }
    void RefreshGrid() override
    {
        ++Refreshes;
        Refreshed.append(Game->Grid());
    }
    void SetLabel1(const QString &text, bool visible) override
    {
        Label1Text = text;
        Label1Visible = visible;
    }
    void SetLabel2(const QString &text, bool visible) override
    {
        Label2Text = text;
        Label2Visible = visible;
    }
    void ShowMessage(const QString &text) override
    {
        Messages.append(text);
        GridAtMessage = Refreshed.isEmpty() ? TGameGrid{} : Refreshed.last();
        Label1AtMessage = Label1Text;
    }
    // What the player saw behind the last message box.
    TGameGrid GridAtMessage{};
    QString Label1AtMessage;
};

// A game wired to the stand-ins above.
struct TGameFixture
{
    TFakeHooks Hooks;
    TFakeClock Clock;
    TScriptedRandom Random;
    TGame Game{Hooks, Clock, Random};
    TGameFixture() { Hooks.Game = &Game; }

    // Sets the grid from five rows of '#' (on) and '.' (off) by design-mode presses.
    void SetGrid(const QStringList &rows)
    {
        const bool design = Hooks.DesignMode;
        Hooks.DesignMode = true;
        Game.ClearGrid(false);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                if (rows.at(r).at(c) == QLatin1Char('#'))
                    Game.PressCell(r, c, false);
        Hooks.DesignMode = design;
    }
};

inline QStringList GridRows(const TGameGrid &grid)
{
    QStringList rows;
    for (const auto &row : grid) {
        QString line;
        for (bool on : row)
            line += on ? QLatin1Char('#') : QLatin1Char('.');
        rows.append(line);
    }
    return rows;
}

inline int LitCells(const TGameGrid &grid)
{
    int count = 0;
    for (const auto &row : grid)
        for (bool on : row)
            count += on;
    return count;
}
