/*
 * Runs one window command per table row against a game with recorded hooks and checks everything
 * the command leaves behind. A row gives the start mode, the scripted dialog results and the
 * expected outcome; the test builds that state, clears the hook log, runs the command and compares
 * log, grid, moves, clock and files. The log is compared as a whole list, so a missing, extra or
 * reordered hook call fails the row. Setup has to finish before the log is cleared, or its own
 * calls would count as the command's.
 */
#include "Failure.h"
#include "GameFixture.h"
#include "TGridFile.h"
#include "TIniDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

enum class TCommand { FormCreate, Designmode1Click, SetDesignModeOn, SetDesignModeOff, Newgame1Click, Cleargrid1Click, Loadgrid1Click, Save1Click };
// Must stand outside the unnamed namespace, because the macro specializes a Qt template.
Q_DECLARE_METATYPE(TCommand)

namespace {

// Cells count from 1 along the rows, so 13 is row 3, column 3: (3 - 1) * 5 + 3. Pressing it on a
// clear grid lights it and its four neighbours, 5 in all.
const QStringList Plus13{".....", "..#..", ".###.", "..#..", "....."};
// Plus13 with cell 1 added in design mode.
const QStringList Composed{"#....", "..#..", ".###.", "..#..", "....."};
// What cell1.sav holds: file keys count from 0, so "0,0" is cell 1.
const QStringList Cell1{"#....", ".....", ".....", ".....", "....."};
const QStringList AllOff(5, QStringLiteral("....."));
// The trace a counter reset leaves in the hook log. Rows without it expect the move count to stay
// as it was.
const QStringList Reset{"Label1 hidden", "Label2 hidden"};
// Told once the grid and the counters show it.
const QStringList Cleared{"news Grid cleared, 0 lit."};
const QStringList Loaded{"news Grid loaded, 1 lit."};

// Gives false when the file cannot be opened or is written short. It returns a bool because a
// QVERIFY in here would leave just this helper, not the test.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lets a TFailure pass through to the caller, which records it.
void Run(TGame &game, TCommand command)
{
    switch (command) {
    case TCommand::FormCreate: game.FormCreate(); break;
    case TCommand::Designmode1Click: game.Designmode1Click(); break;
    case TCommand::SetDesignModeOn: game.SetDesignMode(true); break;
    case TCommand::SetDesignModeOff: game.SetDesignMode(false); break;
    case TCommand::Newgame1Click: game.Newgame1Click(); break;
    case TCommand::Cleargrid1Click: game.Cleargrid1Click(); break;
    case TCommand::Loadgrid1Click: game.Loadgrid1Click(); break;
    case TCommand::Save1Click: game.Save1Click(); break;
    }
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
};

// The state table of the commands. Every row starts from a game of one
// move, a plus around cell 13; in design mode (switched on keeping the grid,
// which resets the counters) cell 1 is then added by a click. A scramble
// draws no presses, so its rows show the steps around them.
void TestCommands::commands_data()
{
    QTest::addColumn<TCommand>("command");
    QTest::addColumn<bool>("designBefore");
    QTest::addColumn<QString>("answer"); // to "Clear grid?"; empty: none may be asked
    QTest::addColumn<QString>("fileName"); // chosen in the dialog; empty: cancelled
    QTest::addColumn<QStringList>("calls"); // the hooks, in order
    QTest::addColumn<bool>("designAfter");
    QTest::addColumn<QStringList>("grid");
    // Also decides the label and the clock: above 0, Label1 is shown and a tick is due; at 0,
    // neither.
    QTest::addColumn<int>("movesAfter");
    QTest::addColumn<bool>("fails");

    // The window's creation shows a clear grid; nothing else is set up.
    QTest::newRow("form create clears without a reset")
        << TCommand::FormCreate << false << "" << "" << QStringList{"grid"} << false << AllOff << 1 << false;

    const auto design = TCommand::Designmode1Click;
    QTest::newRow("design mode on, Yes clears")
        << design << false << "Yes" << "" << QStringList{"check on", "ask Clear grid?", "grid"} + Reset
        << true << AllOff << 0 << false;
    // The answer decides about the grid alone; the move count drops from 1 to 0 either way.
    QTest::newRow("design mode on, No keeps the grid")
        << design << false << "No" << "" << QStringList{"check on", "ask Clear grid?"} + Reset
        << true << Plus13 << 0 << false;
    QTest::newRow("design mode on, Cancel acts as No")
        << design << false << "Cancel" << "" << QStringList{"check on", "ask Clear grid?"} + Reset
        << true << Plus13 << 0 << false;
    QTest::newRow("design mode off asks nothing")
        << design << true << "" << "" << QStringList{"check off"} + Reset
        << false << Composed << 0 << false;

    QTest::newRow("set design mode on asks as the command does")
        << TCommand::SetDesignModeOn << false << "Yes" << ""
        << QStringList{"check on", "ask Clear grid?", "grid"} + Reset << true << AllOff << 0 << false;
    QTest::newRow("set design mode off from on")
        << TCommand::SetDesignModeOff << true << "" << "" << QStringList{"check off"} + Reset
        << false << Composed << 0 << false;
    // Setting the mode it already has is not skipped: the move count still goes from 1 to 0.
    QTest::newRow("set design mode off when off still resets")
        << TCommand::SetDesignModeOff << false << "" << "" << QStringList{"check off"} + Reset
        << false << Plus13 << 0 << false;

    // Leaving design mode resets, and so does the end of the scramble.
    QTest::newRow("new random game")
        << TCommand::Newgame1Click << false << "" << ""
        << QStringList{"check off"} + Reset + QStringList{"grid"} + Reset + QStringList{"news New game, 5 lit."}
        << false << Plus13 << 0 << false;
    // The scramble starts from the grid as it stands, so with no presses cell 1 stays lit: 5 + 1 =
    // 6.
    QTest::newRow("new random game in design mode")
        << TCommand::Newgame1Click << true << "" << ""
        << QStringList{"check off"} + Reset + QStringList{"grid"} + Reset + QStringList{"news New game, 6 lit."}
        << false << Composed << 0 << false;

    // Unlike switching design mode on, this command clears without asking.
    QTest::newRow("clear grid")
        << TCommand::Cleargrid1Click << false << "" << "" << QStringList{"grid"} + Reset + Cleared
        << false << AllOff << 0 << false;
    QTest::newRow("clear grid in design mode")
        << TCommand::Cleargrid1Click << true << "" << "" << QStringList{"grid"} + Reset + Cleared
        << true << AllOff << 0 << false;

    const auto load = TCommand::Loadgrid1Click;
    QTest::newRow("load")
        << load << false << "" << "cell1.sav" << QStringList{"ask file to load", "grid"} + Reset + Loaded
        << false << Cell1 << 0 << false;
    QTest::newRow("load in design mode")
        << load << true << "" << "cell1.sav" << QStringList{"ask file to load", "grid"} + Reset + Loaded
        << true << Cell1 << 0 << false;
    QTest::newRow("load cancelled still resets")
        << load << false << "" << "" << QStringList{"ask file to load"} + Reset
        << false << Plus13 << 0 << false;
    // The file is read before the grid or the counters are touched, so a failure leaves the move
    // at 1 and the clock running.
    QTest::newRow("load fails: no reset, grid kept")
        << load << false << "" << "broken.sav" << QStringList{"ask file to load"}
        << false << Plus13 << 1 << true;

    const auto save = TCommand::Save1Click;
    QTest::newRow("save changes nothing in the game")
        << save << false << "" << "new.sav" << QStringList{"ask file to save"}
        << false << Plus13 << 1 << false;
    QTest::newRow("save in design mode")
        << save << true << "" << "new.sav" << QStringList{"ask file to save"}
        << true << Composed << 0 << false;
    QTest::newRow("save cancelled")
        << save << false << "" << "" << QStringList{"ask file to save"}
        << false << Plus13 << 1 << false;
    // The chosen name belongs to a directory, which cannot be opened for writing.
    QTest::newRow("save fails")
        << save << false << "" << "folder.sav" << QStringList{"ask file to save"}
        << false << Plus13 << 1 << true;
}

void TestCommands::commands()
{
    QFETCH(TCommand, command);
    QFETCH(bool, designBefore);
    QFETCH(QString, answer);
    QFETCH(QString, fileName);
    QFETCH(QStringList, calls);
    QFETCH(bool, designAfter);
    QFETCH(QStringList, grid);
    QFETCH(int, movesAfter);
    QFETCH(bool, fails);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(WriteFile(dir.filePath("cell1.sav"), "[Grid]\r\n0,0=1\r\n"));
    // After the UTF-8 mark the byte FF is invalid, since it occurs nowhere in UTF-8, and reading
    // fails.
    QVERIFY(WriteFile(dir.filePath("broken.sav"), "\xEF\xBB\xBF[Grid]\r\n0,0=\xFF\r\n"));
    QVERIFY(QDir(dir.path()).mkdir("folder.sav"));
    // Taken after the setup files exist, so a later difference comes from the command.
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    TGameFixture f;
    f.Game.Panel1Click(13);
    // The mode has to change before the click: in play, pressing cell 1 would flip its neighbours
    // too and count as a move.
    if (designBefore) {
        f.EnterDesignMode();
        f.Game.Panel1Click(1);
    }
    QCOMPARE(GridRows(f.Game.Grid()), designBefore ? Composed : Plus13);

    f.Hooks.Calls.clear();
    if (answer == QLatin1String("Yes"))
        f.Hooks.Answers = {TAnswer::Yes};
    else if (answer == QLatin1String("No"))
        f.Hooks.Answers = {TAnswer::No};
    else if (answer == QLatin1String("Cancel"))
        f.Hooks.Answers = {TAnswer::Cancel};
    // An empty name becomes nullopt, the cancelled dialog, rather than a path to the directory
    // itself.
    if (command == TCommand::Loadgrid1Click || command == TCommand::Save1Click)
        f.Hooks.FileNames = {fileName.isEmpty() ? std::nullopt : std::optional(dir.filePath(fileName))};
    // The scramble's one draw is its number of presses; 0 leaves the grid alone.
    f.Random.Draws = {0};

    bool failed = false;
    // Failure is noted rather than ending the row, so the checks below also cover the state after
    // a failed command.
    try {
        Run(f.Game, command);
    } catch (const TFailure &) {
        failed = true;
    }

    QCOMPARE(failed, fails);
    QCOMPARE(f.Hooks.Calls, calls);
    // An answer left over would mean the question was not asked.
    QVERIFY(f.Hooks.Answers.isEmpty());
    QCOMPARE(f.Game.IsDesignMode(), designAfter);
    QCOMPARE(f.Hooks.DesignModeCheck, designAfter);
    QCOMPARE(GridRows(f.Game.Grid()), grid);
    QCOMPARE(f.Game.Moves(), movesAfter);
    QCOMPARE(f.Hooks.Label1Visible, movesAfter > 0);
    // Ticks only while the clock runs, also after a command that failed.
    QCOMPARE(f.Hooks.Timer1Due.has_value(), movesAfter > 0);
    // Only the scramble draws.
    QCOMPARE(f.Random.Bounds, command == TCommand::Newgame1Click ? QList<int>{1000} : QList<int>{});
    // Only a save that succeeds writes, and it writes the grid.
    if (command == TCommand::Save1Click && !fileName.isEmpty() && !fails) {
        // Read back through the grid reader, so the check is on the cells and not on the exact
        // bytes.
        QCOMPARE(GridRows(TGridFile::ReadGrid(TGridFile::ReadDocument(dir.filePath(fileName)))), grid);
    } else {
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), filesBefore);
        // The listing compares names alone, so the size shows whether the file was rewritten at
        // another length: 6 + 2 for the header line and 5 + 2 for the entry make 15.
        QCOMPARE(QFileInfo(dir.filePath("cell1.sav")).size(), 15);
    }
}

// No application object is created, so nothing here may depend on a running event loop.
QTEST_APPLESS_MAIN(TestCommands)
#include "tst_commands.moc"
