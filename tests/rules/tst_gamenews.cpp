/*
 * Pins the exact wording of the game's announcements: the sentence for a single event, from
 * TGameNews::Text, and the description of a whole board, from BoardText. Boards are written as
 * five strings with # for a lit cell, and Grid turns them into the array the functions take. Rows
 * and columns count from 1 in the text but from 0 in the array. No game is played here, so events
 * are filled in by hand.
 */
#include "GameNews.h"

#include <QTest>

// Lets the enum travel through QVariant, as addColumn and QFETCH need; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(TGameNews::TKind)

namespace {

// Needs at least GridSize strings of at least GridSize characters, since at() does not pad; any
// character but # is dark.
TGameGrid Grid(const QStringList &rows)
{
    TGameGrid grid{};
    for (int r = 0; r < GridSize; ++r)
        for (int c = 0; c < GridSize; ++c)
            grid[r][c] = rows.at(r).at(c) == QLatin1Char('#');
    return grid;
}

} // namespace

class TestGameNews : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void board_data();
    void board();
    void boardWithStatusTexts();
};

void TestGameNews::text_data()
{
    QTest::addColumn<TGameNews::TKind>("kind");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<int>("litCount");
    QTest::addColumn<QString>("text");

    using K = TGameNews::TKind;
    QTest::newRow("press on") << K::Press << true << 7 << "On, 7 lit.";
    QTest::newRow("press off") << K::Press << false << 12 << "Off, 12 lit.";
    QTest::newRow("press off to none (design mode)") << K::Press << false << 0 << "Off, 0 lit.";
    QTest::newRow("new game") << K::NewGame << false << 13 << "New game, 13 lit.";
    QTest::newRow("new game ignores the cell state") << K::NewGame << true << 1 << "New game, 1 lit.";
    QTest::newRow("cleared") << K::Cleared << false << 0 << "Grid cleared, 0 lit.";
    QTest::newRow("loaded") << K::Loaded << false << 25 << "Grid loaded, 25 lit.";
}

void TestGameNews::text()
{
    QFETCH(TGameNews::TKind, kind);
    QFETCH(bool, lit);
    QFETCH(int, litCount);
    QFETCH(QString, text);
    TGameNews news;
    news.Kind = kind;
    // The position is filled in, yet no expected text mentions it.
    news.Row = 2;
    news.Column = 3;
    news.Lit = lit;
    news.LitCount = litCount;
    QCOMPARE(news.Text(), text);
}

void TestGameNews::board_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lit");

    QTest::newRow("dark") << QStringList(5, QStringLiteral("....."))
                          << "Row 1, none. Row 2, none. Row 3, none. Row 4, none. Row 5, none." << 0;
    QTest::newRow("all lit") << QStringList(5, QStringLiteral("#####"))
                             << "Row 1, all. Row 2, all. Row 3, all. Row 4, all. Row 5, all." << 25;
    // The last column is joined by "and", the others by commas: #.#.# reads "1, 3 and 5".
    QTest::newRow("one, two, three and four per row")
        << QStringList{"....#", "#...#", "#.#.#", "####.", ".#..."}
        << "Row 1, 5. Row 2, 1 and 5. Row 3, 1, 3 and 5. Row 4, 1, 2, 3 and 4. Row 5, 2." << 11;
    // The longest board: four lit in every row.
    QTest::newRow("four in every row")
        << QStringList{"####.", "###.#", "##.##", "#.###", ".####"}
        << "Row 1, 1, 2, 3 and 4. Row 2, 1, 2, 3 and 5. Row 3, 1, 2, 4 and 5. Row 4, 1, 3, 4 and 5. "
           "Row 5, 2, 3, 4 and 5."
        << 20;
}

// The longest row takes seven words, as in "Row 1, 1, 2, 3 and 4.", so five rows make 35, within
// the limit of 40.
void TestGameNews::board()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, text);
    QFETCH(int, lit);
    QCOMPARE(BoardText(Grid(rows)), text);
    QCOMPARE(LitCount(Grid(rows)), lit);
    // Even the longest board stays a short read.
    QVERIFY2(text.split(QLatin1Char(' ')).size() <= 40, qPrintable(text));
}

void TestGameNews::boardWithStatusTexts()
{
    const TGameGrid grid = Grid({"#....", ".....", ".....", ".....", "....#"});
    // The status texts go in as given, even "1 moves", and share one closing sentence.
    QCOMPARE(BoardText(grid, QStringLiteral("3 moves"), QStringLiteral("00:42")),
             QStringLiteral("Row 1, 1. Row 2, none. Row 3, none. Row 4, none. Row 5, 5. 3 moves, 00:42."));
    QCOMPARE(BoardText(grid, QStringLiteral("1 moves"), QStringLiteral("100:00")),
             QStringLiteral("Row 1, 1. Row 2, none. Row 3, none. Row 4, none. Row 5, 5. 1 moves, 100:00."));
}

QTEST_APPLESS_MAIN(TestGameNews)
#include "tst_gamenews.moc"
