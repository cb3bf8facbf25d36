/*
 * Plays the game's rules without a window. TGameFixture supplies a clock that the tests move by
 * hand, random draws that they script, and hooks that record what the game shows, in order.
 * Panel1Click takes a cell number and goes the player's whole way: press, redraw, count, then a
 * win message or news. PressCell takes a row and column and changes the grid without counting, so
 * tests use it to set up or inspect positions. Label texts and the next wake-up change when a
 * click or Timer1Timer runs, so moving the clock alone shows nothing new.
 */
#include "GameFixture.h"

#include <QTest>

class TestGame : public QObject
{
    Q_OBJECT

private slots:
    void cellNumbers_data();
    void cellNumbers();
    void pressInvertsCellAndNeighbours_data();
    void pressInvertsCellAndNeighbours();
    void designModePressInvertsOneCell_data();
    void designModePressInvertsOneCell();
    void twoPressesCancel();
    void toggleOutsideGridIsIgnored_data();
    void toggleOutsideGridIsIgnored();
    void isGridClearFindsAnyLitCell();
    void refreshOnlyWhenAskedAndOnce();

    void labelsHiddenUntilFirstMove();
    void firstMoveShowsCountersAtOnce();
    void clock_data();
    void clock();
    void timerWakesOncePerShownSecond_data();
    void timerWakesOncePerShownSecond();
    void boardEndsWithTheStatusTexts();
    void winAfterSevenMovesIn83Seconds();
    void winAgainAfterPlayingOn();
    void designModeNeverCountsOrCongratulates();
    void clickRecoloursOnceBeforeCounting();
    void clickTellsPressedCellAndLitCount_data();
    void clickTellsPressedCellAndLitCount();
    void resetCountersHidesLabels();

    void scrambleWithNoPresses();
    void scrambleOnePressFromClearGrid_data();
    void scrambleOnePressFromClearGrid();
    void scrambleCanEndClear();
    void scrambleRedrawsUntilLitCell();
    void scrambleLeavesDesignModeWithoutQuestion();
};

void TestGame::cellNumbers_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Cells are numbered from 1 along the rows, while rows and columns start at 0: row 2, column 2
    // is 2 * 5 + 2 + 1 = 13.
    QTest::newRow("1 top left") << 1 << 0 << 0;
    QTest::newRow("5 top right") << 5 << 0 << 4;
    QTest::newRow("6 starts row 1") << 6 << 1 << 0;
    QTest::newRow("13 centre") << 13 << 2 << 2;
    QTest::newRow("20 ends row 3") << 20 << 3 << 4;
    QTest::newRow("21 bottom left") << 21 << 4 << 0;
    QTest::newRow("25 bottom right") << 25 << 4 << 4;
}

void TestGame::cellNumbers()
{
    QFETCH(int, number);
    QFETCH(int, row);
    QFETCH(int, column);
    // Checked in both directions, so the three functions have to stay inverses of one another.
    QCOMPARE(CellNumber(row, column), number);
    QCOMPARE(CellRow(number), row);
    QCOMPARE(CellColumn(number), column);
}

// Outside design mode, from an all-off grid.
void TestGame::pressInvertsCellAndNeighbours_data()
{
    QTest::addColumn<int>("cell");
    QTest::addColumn<QStringList>("expected");

    // A corner has two neighbours, a border cell three and an inner cell four, so presses change
    // 3, 4 or 5 cells. Nothing wraps round to the opposite side.
    QTest::newRow("corner 1") << 1 << QStringList{"##...", "#....", ".....", ".....", "....."};
    QTest::newRow("corner 5") << 5 << QStringList{"...##", "....#", ".....", ".....", "....."};
    QTest::newRow("corner 21") << 21 << QStringList{".....", ".....", ".....", "#....", "##..."};
    QTest::newRow("corner 25") << 25 << QStringList{".....", ".....", ".....", "....#", "...##"};
    QTest::newRow("top border 3") << 3 << QStringList{".###.", "..#..", ".....", ".....", "....."};
    QTest::newRow("left border 11") << 11 << QStringList{".....", "#....", "##...", "#....", "....."};
    QTest::newRow("right border 15") << 15 << QStringList{".....", "....#", "...##", "....#", "....."};
    QTest::newRow("bottom border 24") << 24 << QStringList{".....", ".....", ".....", "...#.", "..###"};
    QTest::newRow("inner 7") << 7 << QStringList{".#...", "###..", ".#...", ".....", "....."};
    QTest::newRow("centre 13") << 13 << QStringList{".....", "..#..", ".###.", "..#..", "....."};
    QTest::newRow("inner 19") << 19 << QStringList{".....", ".....", "...#.", "..###", "...#."};
}

void TestGame::pressInvertsCellAndNeighbours()
{
    QFETCH(int, cell);
    QFETCH(QStringList, expected);
    TGameFixture f;
    // With false as the last argument the press does not ask for a redraw.
    f.Game.PressCell(CellRow(cell), CellColumn(cell), false);
    QCOMPARE(GridRows(f.Game.Grid()), expected);

    // Pressed over a full grid the same cells go off instead.
    f.SetGrid({"#####", "#####", "#####", "#####", "#####"});
    f.Game.PressCell(CellRow(cell), CellColumn(cell), false);
    // The number of # in the expected rows is the number of cells inverted: corner 1 has three, so
    // 25 - 3 = 22 stay lit.
    QCOMPARE(LitCells(f.Game.Grid()), 25 - int(expected.join(QString()).count(QLatin1Char('#'))));
}

void TestGame::designModePressInvertsOneCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("corner") << 0 << 0;
    QTest::newRow("border") << 2 << 4;
    QTest::newRow("inner") << 2 << 2;
}

void TestGame::designModePressInvertsOneCell()
{
    QFETCH(int, row);
    QFETCH(int, column);
    TGameFixture f;
    // Without this the press would invert the neighbours too and the count below would be 3, 4 or
    // 5.
    f.EnterDesignMode();
    f.Game.PressCell(row, column, false);
    QCOMPARE(LitCells(f.Game.Grid()), 1);
    QVERIFY(f.Game.Cell(row, column));
    // The same cell again must go off; a press that could only light cells would fail here.
    f.Game.PressCell(row, column, false);
    QVERIFY(f.Game.IsGridClear());
}

void TestGame::twoPressesCancel()
{
    const QStringList start{"#.#.#", ".##..", "...#.", "#...#", "..##."};
    for (bool design : {false, true}) {
        TGameFixture f;
        f.SetGrid(start);
        if (design)
            f.EnterDesignMode();
        for (int cell = 1; cell <= 25; ++cell) {
            // Inverting the same cells twice restores them, so each pass of the loop starts from
            // the same grid and a failure belongs to the current cell alone.
            f.Game.PressCell(CellRow(cell), CellColumn(cell), false);
            f.Game.PressCell(CellRow(cell), CellColumn(cell), false);
            QCOMPARE(GridRows(f.Game.Grid()), start);
        }
    }
}

void TestGame::toggleOutsideGridIsIgnored_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // One step past each edge is where the neighbours of a border cell fall; the last row is far
    // out on both axes.
    QTest::newRow("row -1") << -1 << 2;
    QTest::newRow("row 5") << 5 << 2;
    QTest::newRow("column -1") << 2 << -1;
    QTest::newRow("column 5") << 2 << 5;
    QTest::newRow("far off") << 100 << -100;
}

void TestGame::toggleOutsideGridIsIgnored()
{
    QFETCH(int, row);
    QFETCH(int, column);
    TGameFixture f;
    const QStringList start{"#....", ".....", "..#..", ".....", "....#"};
    f.SetGrid(start);
    // Calls ToggleCell directly, because the bounds check is wanted by itself. The grid must stay
    // as it was, with no cell changed in place of the one outside.
    f.Game.ToggleCell(row, column);
    QCOMPARE(GridRows(f.Game.Grid()), start);
}

void TestGame::isGridClearFindsAnyLitCell()
{
    TGameFixture f;
    QVERIFY(f.Game.IsGridClear());
    f.EnterDesignMode();
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            // Design mode lights one cell at a time, and ClearGrid puts it out before the next, so
            // a search that skipped a single cell would be caught.
            f.Game.PressCell(row, column, false);
            QVERIFY2(!f.Game.IsGridClear(), qPrintable(QStringLiteral("cell %1,%2").arg(row).arg(column)));
            f.Game.ClearGrid(false);
            QVERIFY(f.Game.IsGridClear());
        }
    }
}

void TestGame::refreshOnlyWhenAskedAndOnce()
{
    TGameFixture f;
    f.Game.PressCell(2, 2, false);
    f.Game.ClearGrid(false);
    // Neither call above asked for a redraw, so the count is still 0; from here each call that
    // passes true adds one.
    QCOMPARE(f.Hooks.Refreshes, 0);

    f.Game.PressCell(2, 2, true);
    QCOMPARE(f.Hooks.Refreshes, 1);
    // Called after all five cells changed, not in between.
    QCOMPARE(GridRows(f.Hooks.Refreshed.last()), (QStringList{".....", "..#..", ".###.", "..#..", "....."}));

    f.Game.ClearGrid(true);
    QCOMPARE(f.Hooks.Refreshes, 2);
    QVERIFY(LitCells(f.Hooks.Refreshed.last()) == 0);
}

void TestGame::labelsHiddenUntilFirstMove()
{
    TGameFixture f;
    // A tick in an idle game must neither show the labels nor start the clock.
    f.Game.Timer1Timer();
    QVERIFY(!f.Hooks.Label1Visible);
    QVERIFY(!f.Hooks.Label2Visible);
    QCOMPARE(f.Game.Moves(), 0);
    // A start time of 0 means that no move has been counted yet.
    QCOMPARE(f.Game.StartTime(), 0.0);
    // Nothing to show before the first move, so no tick is asked for.
    QCOMPARE(f.Hooks.Timer1Sets, 1);
    QVERIFY(!f.Hooks.Timer1Due);
}

void TestGame::firstMoveShowsCountersAtOnce()
{
    TGameFixture f;
    // Kept before the click, since the clock is moved on later and the start must still equal this
    // value.
    const TDateTime firstMove = f.Clock.Value;
    f.Game.Panel1Click(13);
    QVERIFY(f.Hooks.Label1Visible);
    QVERIFY(f.Hooks.Label2Visible);
    QCOMPARE(f.Hooks.Label1Text, QStringLiteral("1 moves"));
    // The click itself fills in the time label; no tick has run yet.
    QCOMPARE(f.Hooks.Label2Text, QStringLiteral("00:00"));
    QCOMPARE(f.Game.StartTime(), firstMove);

    // The second move does not restart the clock.
    f.Clock.AddSeconds(5);
    f.Game.Panel1Click(1);
    QCOMPARE(f.Game.StartTime(), firstMove);
    QCOMPARE(f.Hooks.Label1Text, QStringLiteral("2 moves"));
    // Again no tick has run: a counted click brings both labels up to date.
    QCOMPARE(f.Hooks.Label2Text, QStringLiteral("00:05"));
}

void TestGame::clock_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("nextTick"); // ms until the text changes again
    QTest::newRow("just started") << 0.0 << "00:00" << 1000;
    // 60 s is the next change, so from 59.9 s the wait is 100 ms and not a full second.
    QTest::newRow("59.9 s drops the fraction") << 59.9 << "00:59" << 100;
    QTest::newRow("83 s") << 83.0 << "01:23" << 1000;
    // The wait is measured from the first move and not from the late tick: 2.0 - 1.3 s is 700 ms,
    // so delays do not add up.
    QTest::newRow("a tick 300 ms late keeps the phase") << 1.3 << "00:01" << 700;
    QTest::newRow("59 min 59 s") << 3599.0 << "59:59" << 1000;
    // Minutes are not folded into hours: 6000 / 60 = 100.
    QTest::newRow("100 min grows past 59") << 6000.0 << "100:00" << 1000;
    // Counting down towards the first move: 01:22 comes 1 ms later.
    QTest::newRow("clock set back 83 s") << -83.0 << "01:23" << 1;
    // 00:00 until 1 s after the first move.
    QTest::newRow("clock set back 0.4 s") << -0.4 << "00:00" << 1400;
}

void TestGame::clock()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QFETCH(int, nextTick);
    TGameFixture f;
    f.Game.Panel1Click(1);
    // The clock jumps in one step, so the text must come from the time difference and not from a
    // count of ticks.
    f.Clock.AddSeconds(seconds);
    f.Game.Timer1Timer();
    QCOMPARE(f.Hooks.Label2Text, text);
    QVERIFY(f.Hooks.Label2Visible);
    QCOMPARE(f.Hooks.Timer1Due, std::optional<qint32>(nextTick));
}

void TestGame::timerWakesOncePerShownSecond_data()
{
    QTest::addColumn<double>("startFraction"); // of a millisecond, at the first move
    QTest::addColumn<double>("setBack"); // seconds, right after the first move
    QTest::addColumn<QStringList>("texts"); // Label2 at each tick

    // Ticks that start from 00:00 show one second more each time, none skipped and none repeated.
    const QStringList upward{"00:01", "00:02", "00:03", "00:04", "00:05", "00:06"};
    QTest::newRow("first move on a millisecond") << 0.0 << 0.0 << upward;
    QTest::newRow("first move between milliseconds") << 0.6 << 0.0 << upward;
    // Set back 2.5 s, the label first reads 00:02. It falls to 00:01 after 501 ms and to 00:00 a
    // second later, then rises again once the first move is a full second past.
    QTest::newRow("clock set back 2.5 s")
        << 0.0 << 2.5 << QStringList{"00:01", "00:00", "00:01", "00:02", "00:03", "00:04"};
}

// Plays the window's part: each tick comes when the game asked for it. The
// text must not change a millisecond before (the tick would come late) and
// must change at it (the tick would be wasted).
void TestGame::timerWakesOncePerShownSecond()
{
    QFETCH(double, startFraction);
    QFETCH(double, setBack);
    QFETCH(QStringList, texts);
    TGameFixture f;
    f.Clock.AddSeconds(startFraction / 1000);
    f.Game.Panel1Click(13);
    f.Clock.AddSeconds(-setBack);
    // The wait asked for at the click belongs to the old time, so a tick after the change of clock
    // is needed to get a fitting one.
    f.Game.Timer1Timer();
    QStringList seen;
    while (seen.size() < texts.size()) {
        QVERIFY(f.Hooks.Timer1Due);
        const qint32 due = *f.Hooks.Timer1Due;
        // A wait of 0 would leave the clock standing. The longest one is 1999 ms, when 00:00 lasts
        // from 0.999 s before the first move until 1 s after it.
        QVERIFY2(due >= 1 && due <= 2000, qPrintable(QString::number(due)));
        const QString before = f.Hooks.Label2Text;
        // Stops 1 ms short of the due time; an early tick here must leave the text alone and ask
        // for just the missing millisecond.
        f.Clock.AddSeconds((due - 1) / 1000.0);
        f.Game.Timer1Timer();
        QCOMPARE(f.Hooks.Label2Text, before);
        QCOMPARE(f.Hooks.Timer1Due, std::optional<qint32>(1));
        f.Clock.AddSeconds(0.001);
        f.Game.Timer1Timer();
        // Compared as different and not as later, because the shown time falls while the clock is
        // behind the first move.
        QVERIFY(f.Hooks.Label2Text != before);
        seen.append(f.Hooks.Label2Text);
    }
    QCOMPARE(seen, texts);
}

void TestGame::boardEndsWithTheStatusTexts()
{
    const QString dark = QStringLiteral("Row 1, none. Row 2, none. Row 3, none. Row 4, none. Row 5, none.");
    TGameFixture f;
    // Before the first move the labels are hidden, and the board text ends without them.
    QCOMPARE(f.Game.BoardText(), dark);
    // Two presses of the same corner cancel, so the second is already a win. The count still goes
    // on, which makes the click on cell 1 below the third move.
    f.Game.Panel1Click(25);
    f.Game.Panel1Click(25);
    f.Clock.AddSeconds(42.5);
    f.Game.Timer1Timer();
    f.Game.Panel1Click(1);
    const QString standing = QStringLiteral(" 3 moves, 00:42.");
    QCOMPARE(f.Game.BoardText(), QStringLiteral("Row 1, 1 and 2. Row 2, 1. Row 3, none. Row 4, none. Row 5, none.") + standing);
    // What the time label shows, not a second it has yet to show.
    f.Clock.AddSeconds(0.7);
    // The clock now stands at 43.2 s, but neither a tick nor a click has run since, so label and
    // board text both keep 00:42.
    QCOMPARE(f.Hooks.Label2Text, QStringLiteral("00:42"));
    QVERIFY(f.Game.BoardText().endsWith(standing));
    // Told again after a win, which stops nothing.
    f.Game.Panel1Click(1);
    QCOMPARE(f.Game.BoardText(), dark + QStringLiteral(" 4 moves, 00:43."));

    f.Game.ResetCounters();
    // The grid is already dark from the fourth move; resetting the counters takes away just the
    // closing sentence.
    QCOMPARE(f.Game.BoardText(), dark);
    f.EnterDesignMode();
    // A design-mode click is not counted, so the board text has no moves or time to add.
    f.Game.Panel1Click(1);
    QCOMPARE(f.Game.BoardText(), QStringLiteral("Row 1, 1. Row 2, none. Row 3, none. Row 4, none. Row 5, none."));
}

// The puzzle is three presses; the player wastes four moves on the way.
void TestGame::winAfterSevenMovesIn83Seconds()
{
    TGameFixture f;
    // Laid with PressCell, so that the three presses count as no moves and start no clock.
    for (int cell : {7, 17, 13})
        f.Game.PressCell(CellRow(cell), CellColumn(cell), false);
    // The pairs 1, 1 and 12, 12 cancel, which leaves 7, 17 and 13. Order does not matter, as each
    // press only inverts, so the grid clears at the seventh move and not before.
    const int moves[] = {1, 1, 12, 7, 17, 13, 12};
    for (int i = 0; i < 7; ++i) {
        // The clock starts at the first move and jumps just before the last, so the time in the
        // message is 83 s, or 01:23.
        if (i == 6)
            f.Clock.AddSeconds(83);
        QVERIFY(f.Hooks.Messages.isEmpty());
        f.Game.Panel1Click(moves[i]);
    }
    QVERIFY(f.Game.IsGridClear());
    QCOMPARE(f.Hooks.Messages,
             QStringList{"Congratulations! You solved the puzzle in 7 moves in 01:23 min."});
    // Counted before the test, recoloured before the box.
    QCOMPARE(f.Hooks.Label1AtMessage, QStringLiteral("7 moves"));
    QCOMPARE(LitCells(f.Hooks.GridAtMessage), 0);
}

void TestGame::winAgainAfterPlayingOn()
{
    TGameFixture f;
    // Starts from a clear grid: the first click lights five cells and the same click again puts
    // them out, which counts as a win.
    f.Game.Panel1Click(13);
    f.Clock.AddSeconds(10);
    f.Game.Panel1Click(13);
    QCOMPARE(f.Hooks.Messages.size(), 1);
    QVERIFY(f.Hooks.Messages.last().contains("in 2 moves in 00:10"));

    // The clock runs on after a win and the count goes on.
    f.Clock.AddSeconds(50);
    f.Game.Panel1Click(25);
    QCOMPARE(f.Hooks.Label1Text, QStringLiteral("3 moves"));
    QVERIFY(f.Hooks.Label1Visible);
    f.Game.Panel1Click(25);
    QCOMPARE(f.Hooks.Messages.size(), 2);
    // Time is still taken from the very first move: 10 s + 50 s gives 01:00, and the two moves
    // after the win make 4.
    QCOMPARE(f.Hooks.Messages.last(),
             QStringLiteral("Congratulations! You solved the puzzle in 4 moves in 01:00 min."));
}

// Switching design mode on resets the counters, so design-mode clicks always
// meet an idle game: counted, the first would start the clock.
void TestGame::designModeNeverCountsOrCongratulates()
{
    TGameFixture f;
    // A counted move first, so that the test also sees the count and the start time taken back by
    // the switch to design mode.
    f.Game.Panel1Click(7);
    f.EnterDesignMode();
    f.Clock.AddSeconds(30);
    // Inverts one cell each; the last one leaves a grid that is not clear.
    f.Game.Panel1Click(7);
    // The normal press lit cells 2, 6, 7, 8 and 12; the design click puts out 7 alone. The four
    // that remain are cleared one by one below.
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{".#...", "#.#..", ".#...", ".....", "....."}));
    QCOMPARE(f.Game.Moves(), 0);
    QCOMPARE(f.Game.StartTime(), 0.0);
    QVERIFY(!f.Hooks.Label1Visible);

    // Clearing the grid in design mode is no win.
    for (int cell : {2, 6, 8, 12})
        f.Game.Panel1Click(cell);
    QVERIFY(f.Game.IsGridClear());
    QVERIFY(f.Hooks.Messages.isEmpty());
    QCOMPARE(f.Game.Moves(), 0);
    QVERIFY(!f.Hooks.Label1Visible);
    // Nor does a design-mode click ask for a tick.
    QVERIFY(!f.Hooks.Timer1Due);
}

// A click recolours once, after its press and before its count, so a count
// that fails leaves the press shown; a winning click shows the cleared grid
// before the congratulation.
void TestGame::clickRecoloursOnceBeforeCounting()
{
    TGameFixture f;
    f.Game.Panel1Click(13);
    // Calls lists the hook calls in order, so the comparison fails on a second redraw as well as
    // on a wrong sequence.
    QCOMPARE(f.Hooks.Calls, (QStringList{"grid", "Label1 1 moves", "Label2 00:00", "news On, 5 lit."}));
    QCOMPARE(GridRows(f.Hooks.Refreshed.last()), (QStringList{".....", "..#..", ".###.", "..#..", "....."}));

    f.Hooks.Calls.clear();
    // The same cell again clears the grid. A winning click ends with the message, and no news line
    // follows it.
    f.Game.Panel1Click(13);
    QCOMPARE(f.Hooks.Calls,
             (QStringList{"grid", "Label1 2 moves", "Label2 00:00",
                          "message Congratulations! You solved the puzzle in 2 moves in 00:00 min."}));

    f.EnterDesignMode();
    // Emptied after the switch, so that what entering design mode records does not mix with the
    // click.
    f.Hooks.Calls.clear();
    f.Game.Panel1Click(1);
    // In design mode the redraw and the news remain, with no label calls between them.
    QCOMPARE(f.Hooks.Calls, (QStringList{"grid", "news On, 1 lit."}));
}

void TestGame::clickTellsPressedCellAndLitCount_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<bool>("design");
    QTest::addColumn<int>("cell");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<int>("litCount");

    const QStringList empty(5, QStringLiteral("....."));
    // Five cells are lit here. Pressing 13 puts itself out and lights four neighbours: 5 - 1 + 4 =
    // 8. Pressing 25 lights itself and two neighbours: 5 + 3 = 8.
    const QStringList someLit{"#...#", ".....", "..#..", ".....", "##..."};
    QTest::newRow("corner comes on with two neighbours") << empty << false << 1 << true << 3;
    QTest::newRow("edge goes off, its neighbours come on") << QStringList{".#...", ".....", ".....", ".....", "....."}
                                                          << false << 2 << false << 3;
    QTest::newRow("inner cell among lit ones") << someLit << false << 13 << false << 8;
    QTest::newRow("last corner off") << someLit << false << 25 << true << 8;
    QTest::newRow("design mode: one cell on") << someLit << true << 7 << true << 6;
    // An empty grid in design mode still gives news, where a normal click that clears the grid
    // would give the win message.
    QTest::newRow("design mode: down to none, no win") << QStringList{"#....", ".....", ".....", ".....", "....."}
                                                       << true << 1 << false << 0;
}

// Each click that does not win tells the clicked cell's new state and how
// many cells are lit, after the grid and the counters show the click.
void TestGame::clickTellsPressedCellAndLitCount()
{
    QFETCH(QStringList, before);
    QFETCH(bool, design);
    QFETCH(int, cell);
    QFETCH(bool, lit);
    QFETCH(int, litCount);

    TGameFixture f;
    if (design)
        f.EnterDesignMode();
    // Set after the switch to design mode, and the record is emptied after both, so the checks
    // below see the click alone.
    f.SetGrid(before);
    f.Hooks.Calls.clear();
    f.Game.Panel1Click(cell);

    QCOMPARE(f.Hooks.News.size(), 1);
    const TGameNews &news = f.Hooks.News.constFirst();
    QCOMPARE(news.Kind, TGameNews::TKind::Press);
    QCOMPARE(news.Row, CellRow(cell));
    QCOMPARE(news.Column, CellColumn(cell));
    QCOMPARE(news.Lit, lit);
    // The reported state has to match the grid after the press, not before it.
    QCOMPARE(news.Lit, f.Game.Cell(news.Row, news.Column));
    QCOMPARE(news.LitCount, litCount);
    QCOMPARE(LitCells(f.Game.Grid()), litCount);
    // News comes last, when the redraw and the labels are done.
    QCOMPARE(f.Hooks.Calls.constLast(), QStringLiteral("news ") + news.Text());
    QVERIFY(f.Hooks.Messages.isEmpty());
}

void TestGame::resetCountersHidesLabels()
{
    TGameFixture f;
    // Neither click leaves the grid clear, so no win takes part in this test.
    f.Game.Panel1Click(3);
    f.Game.Panel1Click(4);
    QVERIFY(f.Hooks.Label1Visible);
    f.Game.ResetCounters();
    QCOMPARE(f.Game.Moves(), 0);
    QCOMPARE(f.Game.StartTime(), 0.0);
    QVERIFY(!f.Hooks.Label1Visible);
    QVERIFY(!f.Hooks.Label2Visible);

    // The next click starts a fresh clock.
    f.Clock.AddSeconds(40);
    f.Game.Panel1Click(3);
    QCOMPARE(f.Hooks.Label1Text, QStringLiteral("1 moves"));
    // The start is taken anew at this click; had the old one been kept, the label would read
    // 00:40.
    QCOMPARE(f.Hooks.Label2Text, QStringLiteral("00:00"));
}

void TestGame::scrambleWithNoPresses()
{
    TGameFixture f;
    const QStringList start{"#....", ".#...", "..#..", "...#.", "....#"};
    f.SetGrid(start);
    f.EnterDesignMode();
    // Puts out the corner, which leaves the four other cells of the diagonal as the position to
    // keep.
    f.Game.Panel1Click(1); // composing: not counted
    f.Game.Designmode1Click();
    // Two clicks that cancel give the counters something to lose without changing the grid.
    f.Game.Panel1Click(1);
    f.Game.Panel1Click(1);
    QCOMPARE(f.Game.Moves(), 2);
    const int refreshes = f.Hooks.Refreshes;

    // The first draw is the number of presses; with 0 no row or column is drawn after it.
    f.Random.Draws = {0};
    f.Game.Newgame1Click();
    QCOMPARE(f.Random.Bounds, QList<int>{1000});
    // A new game scrambles the grid as it stands and does not clear it first.
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{".....", ".#...", "..#..", "...#.", "....#"}));
    // Even with no presses the grid is redrawn once.
    QCOMPARE(f.Hooks.Refreshes, refreshes + 1);
    QCOMPARE(f.Game.Moves(), 0);
    QCOMPARE(f.Game.StartTime(), 0.0);
    QVERIFY(!f.Hooks.Label1Visible);
    QVERIFY(f.Hooks.Messages.isEmpty());
}

void TestGame::scrambleOnePressFromClearGrid_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("lit");
    QTest::newRow("corner") << 4 << 0 << 3;
    QTest::newRow("border") << 0 << 2 << 4;
    QTest::newRow("inner") << 3 << 3 << 5;
}

void TestGame::scrambleOnePressFromClearGrid()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, lit);
    TGameFixture f;
    // Scripted as the number of presses, then row, then column; the bounds below confirm that
    // order, 1000 for the number and 5 for each coordinate.
    f.Random.Draws = {1, row, column};
    f.Game.Newgame1Click();
    QCOMPARE(f.Random.Bounds, (QList<int>{1000, 5, 5}));
    QCOMPARE(LitCells(f.Game.Grid()), lit);
    QVERIFY(f.Game.Cell(row, column));
    // The press itself does not redraw; the single redraw belongs to the new game as a whole.
    QCOMPARE(f.Hooks.Refreshes, 1);
}

void TestGame::scrambleCanEndClear()
{
    TGameFixture f;
    // First press at the centre; the second draws an off corner, then the centre.
    f.Random.Draws = {2, 2, 2, 0, 0, 2, 2};
    f.Game.Newgame1Click();
    // An empty list shows that the off corner was drawn and passed over, and that no further cell
    // was asked for.
    QVERIFY(f.Random.Draws.isEmpty());
    // The centre pressed twice cancels. A scramble that ends on a clear grid stands as it is, with
    // no message and no further press.
    QVERIFY(f.Game.IsGridClear());
    QVERIFY(f.Hooks.Messages.isEmpty());
    QCOMPARE(f.Hooks.Refreshes, 1);
}

void TestGame::scrambleRedrawsUntilLitCell()
{
    TGameFixture f;
    f.SetGrid({".....", ".....", ".....", "...#.", "....."});
    // Three off cells are drawn and passed over before the lit one.
    f.Random.Draws = {0, 0, 4, 4, 3, 2, 3, 3};
    // Called by itself, so no number of presses is drawn and the list holds just row and column
    // pairs: 0,0 then 4,4 then 3,2 and at last 3,3.
    f.Game.RandomPress();
    QVERIFY(f.Random.Draws.isEmpty());
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{".....", ".....", "...#.", "..#.#", "...#."}));
    // RandomPress leaves the redraw to its caller, so a long scramble need not redraw at each
    // press.
    QCOMPARE(f.Hooks.Refreshes, 0);

    // On a clear grid the first cell drawn is pressed.
    TGameFixture g;
    // With no lit cell to be found, a search that insisted on one would never end, so the first
    // pair has to be accepted.
    g.Random.Draws = {0, 0};
    g.Game.RandomPress();
    QCOMPARE(GridRows(g.Game.Grid()), (QStringList{"##...", "#....", ".....", ".....", "....."}));
}

void TestGame::scrambleLeavesDesignModeWithoutQuestion()
{
    TGameFixture f;
    f.EnterDesignMode();
    f.Game.Panel1Click(13);
    QCOMPARE(LitCells(f.Game.Grid()), 1);

    // The composed grid is the start; its single cell is pressed as a normal press.
    f.Random.Draws = {1, 2, 2};
    // Emptied here so that the switch into design mode and the click on 13 do not count in the
    // checks below.
    f.Hooks.Calls.clear();
    f.Game.Newgame1Click();
    QVERIFY(!f.Game.IsDesignMode());
    QVERIFY(!f.Hooks.DesignModeCheck);
    // The check mark goes off a single time, and no question is put to the player on the way.
    QCOMPARE(f.Hooks.Calls.count(QStringLiteral("check off")), 1);
    QVERIFY(f.Hooks.Calls.filter(QStringLiteral("ask")).isEmpty());
    // The centre goes off and its four neighbours come on, so design mode had ended before the
    // press; within it, the grid would have become clear.
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{".....", "..#..", ".#.#.", "..#..", "....."}));
    QVERIFY(f.Hooks.Messages.isEmpty());
}

QTEST_APPLESS_MAIN(TestGame)
#include "tst_tgame.moc"
