#include "TGame.h"

#include "TGridFile.h"

TGame::TGame(TGameHooks &hooks, const TClock &clock, TRandomSource &random)
    : FHooks(hooks)
    , FClock(clock)
    , FRandom(random)
{
}

void TGame::ToggleCell(int row, int column)
{
    if (row < 0 || row >= GridSize || column < 0 || column >= GridSize)
        return;
    GameGrid[row][column] = !GameGrid[row][column];
}

void TGame::PressCell(int row, int column, bool refresh)
{
    ToggleCell(row, column);
    if (!IsDesignMode()) {
        ToggleCell(row - 1, column);
        ToggleCell(row + 1, column);
        ToggleCell(row, column - 1);
        ToggleCell(row, column + 1);
    }
    if (refresh)
        FHooks.RefreshGrid(GameGrid);
}

void TGame::ClearGrid(bool refresh)
{
    GameGrid = {};
    if (refresh)
        FHooks.RefreshGrid(GameGrid);
}

bool TGame::IsGridClear() const
{
    for (const auto &row : GameGrid)
        for (bool on : row)
            if (on)
                return false;
    return true;
}

void TGame::Panel1Click(int cellNumber)
{
    // The press recolours the cells before the count, which changes no
    // colour, so one recolour serves the whole click.
    PressCell(CellRow(cellNumber), CellColumn(cellNumber), true);
    if (!IsDesignMode())
        CountMove();
    const int row = CellRow(cellNumber);
    const int column = CellColumn(cellNumber);
    if (IsGridClear() && !IsDesignMode())
        FHooks.ShowMessage(CongratulationText(FMoves, ElapsedSeconds()));
    else if (row >= 0 && row < GridSize && column >= 0 && column < GridSize)
        FHooks.Announce({TGameNews::TKind::Press, row, column, GameGrid[row][column], LitCount(GameGrid)});
}

void TGame::CountMove()
{
    ++FMoves;
    if (FMoves == 1)
        FStartTime = FClock.Now();
    Timer1Timer();
}

void TGame::ResetCounters()
{
    FStartTime = 0;
    FMoves = 0;
    Timer1Timer();
}

void TGame::Timer1Timer()
{
    const bool running = FMoves > 0;
    FHooks.SetLabel1(MovesText(FMoves), running);
    if (!running) {
        // The labels are hidden; timing against a start of 0 would only
        // measure the years since 1899. Nothing shown changes before the
        // next move or command, so nothing needs to wake the window.
        FShownSeconds = 0;
        FHooks.SetLabel2(TimeText(0), false);
        FHooks.SetTimer1(std::nullopt);
        return;
    }
    const TDateTime now = FClock.Now();
    FShownSeconds = SecondsBetween(now, FStartTime);
    FHooks.SetLabel2(TimeText(FShownSeconds), true);
    FHooks.SetTimer1(MSecsToNextSecond(now, FStartTime));
}

qint32 TGame::ElapsedSeconds() const
{
    return SecondsBetween(FClock.Now(), FStartTime);
}

QString TGame::BoardText() const
{
    if (FMoves == 0)
        return ::BoardText(GameGrid);
    return ::BoardText(GameGrid, MovesText(FMoves), TimeText(FShownSeconds));
}

void TGame::Newgame1Click()
{
    SetDesignMode(false);
    const int presses = FRandom.Random(1000);
    for (int i = 0; i < presses; ++i)
        RandomPress();
    FHooks.RefreshGrid(GameGrid);
    ResetCounters();
    Announce(TGameNews::TKind::NewGame);
}

void TGame::RandomPress()
{
    int row = FRandom.Random(GridSize);
    int column = FRandom.Random(GridSize);
    // Ends: this branch is taken only while some cell is on.
    if (!IsGridClear()) {
        while (!GameGrid[row][column]) {
            row = FRandom.Random(GridSize);
            column = FRandom.Random(GridSize);
        }
    }
    PressCell(row, column, false);
}

void TGame::LoadGridFromFile(const QString &fileName)
{
    // The whole file is read and parsed before the first cell changes.
    GameGrid = TGridFile::LoadGrid(fileName);
    FHooks.RefreshGrid(GameGrid);
}

void TGame::SaveGridToFile(const QString &fileName, const std::optional<TFileSeen> &seen) const
{
    TGridFile::SaveGrid(fileName, GameGrid, seen);
}

void TGame::FormCreate()
{
    ClearGrid(true);
}

void TGame::Cleargrid1Click()
{
    ClearGrid(true);
    ResetCounters();
    Announce(TGameNews::TKind::Cleared);
}

void TGame::Loadgrid1Click()
{
    const std::optional<QString> fileName = FHooks.AskFileName(TFileChoice::Load);
    if (fileName)
        LoadGridFromFile(*fileName);
    // Also after a cancelled dialog; a failed load has ended the command before this.
    ResetCounters();
    if (fileName)
        Announce(TGameNews::TKind::Loaded);
}

void TGame::Announce(TGameNews::TKind kind)
{
    TGameNews news;
    news.Kind = kind;
    news.LitCount = LitCount(GameGrid);
    FHooks.Announce(news);
}

void TGame::Save1Click()
{
    if (const std::optional<QString> fileName = FHooks.AskFileName(TFileChoice::Save))
        SaveGridToFile(*fileName, FHooks.ReplaceAskedAbout());
}

void TGame::Designmode1Click()
{
    SetDesignMode(!FDesignMode);
}

void TGame::SetDesignMode(bool value)
{
    FDesignMode = value;
    // The check mark is on while the question is asked; no answer takes it off.
    FHooks.ShowDesignMode(value);
    if (value && FHooks.AskQuestion(QStringLiteral("Clear grid?")) == TAnswer::Yes)
        ClearGrid(true);
    ResetCounters();
}

QString TGame::MovesText(qint32 moves)
{
    return QString::asprintf("%d moves", moves);
}

QString TGame::TimeText(qint32 seconds)
{
    return QString::asprintf("%.2d:%.2d", seconds / 60, seconds % 60);
}

QString TGame::CongratulationText(qint32 moves, qint32 seconds)
{
    return QString::asprintf("Congratulations! You solved the puzzle in %d moves in %s min.",
                             moves, qUtf8Printable(TimeText(seconds)));
}
