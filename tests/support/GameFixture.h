#pragma once

#include "FakeClockAndRandom.h"
#include "TGame.h"

#include <QList>
#include <QStringList>
#include <QTest>

#include <optional>

// Records what the game showed, in order, and answers its questions from
// scripted answers. It decides nothing.
class TFakeHooks final : public TGameHooks
{
public:
    // Every hook call, in order: "grid", "Label1 hidden", "Label1 1 moves",
    // "news On, 5 lit.", "message …", "check on", "ask Clear grid?", "ask file to load" …
    QStringList Calls;
    int Refreshes = 0;
    // The grid as RefreshGrid showed it each time.
    QList<TGameGrid> Refreshed;
    QString Label1Text = QStringLiteral("x moves");
    QString Label2Text = QStringLiteral("xx:xx");
    bool Label1Visible = false;
    bool Label2Visible = false;
    // When the game last asked for its next status update, and how often it asked.
    std::optional<qint32> Timer1Due;
    int Timer1Sets = 0;
    QStringList Messages;
    QList<TGameNews> News;
    bool DesignModeCheck = false;
    // Scripted answers, taken one per question or file dialog.
    QList<TAnswer> Answers;
    QList<std::optional<QString>> FileNames;

    void RefreshGrid(const TGameGrid &grid) override
    {
        Calls.append(QStringLiteral("grid"));
        ++Refreshes;
        Refreshed.append(grid);
    }
    void SetLabel1(const QString &text, bool visible) override
    {
        Calls.append(QStringLiteral("Label1 ") + (visible ? text : QStringLiteral("hidden")));
        Label1Text = text;
        Label1Visible = visible;
    }
    void SetLabel2(const QString &text, bool visible) override
    {
        Calls.append(QStringLiteral("Label2 ") + (visible ? text : QStringLiteral("hidden")));
        Label2Text = text;
        Label2Visible = visible;
    }
    void SetTimer1(std::optional<qint32> dueInMSecs) override
    {
        Timer1Due = dueInMSecs;
        ++Timer1Sets;
    }
    void Announce(const TGameNews &news) override
    {
        Calls.append(QStringLiteral("news ") + news.Text());
        News.append(news);
    }
    void ShowMessage(const QString &text) override
    {
        Calls.append(QStringLiteral("message ") + text);
        Messages.append(text);
        GridAtMessage = Refreshed.isEmpty() ? TGameGrid{} : Refreshed.last();
        Label1AtMessage = Label1Text;
    }
    void ShowDesignMode(bool on) override
    {
        Calls.append(on ? QStringLiteral("check on") : QStringLiteral("check off"));
        DesignModeCheck = on;
    }
    TAnswer AskQuestion(const QString &question) override
    {
        Calls.append(QStringLiteral("ask ") + question);
        // An unexpected question would otherwise be answered silently.
        if (Answers.isEmpty())
            qFatal("no scripted answer for \"%s\"", qPrintable(question));
        return Answers.takeFirst();
    }
    std::optional<QString> AskFileName(TFileChoice choice) override
    {
        Calls.append(choice == TFileChoice::Load ? QStringLiteral("ask file to load")
                                                 : QStringLiteral("ask file to save"));
        if (FileNames.isEmpty())
            qFatal("no scripted file name");
        return FileNames.takeFirst();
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

    // Sets the grid from five rows of '#' (on) and '.' (off), one cell at a time.
    void SetGrid(const QStringList &rows)
    {
        Game.ClearGrid(false);
        for (int r = 0; r < GridSize; ++r)
            for (int c = 0; c < GridSize; ++c)
                if (rows.at(r).at(c) == QLatin1Char('#'))
                    Game.ToggleCell(r, c);
    }

    // Switches design mode on as the player does, keeping the grid.
    void EnterDesignMode()
    {
        Hooks.Answers = {TAnswer::No};
        Game.Designmode1Click();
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
