#include "Failure.h"
#include "MainFormFixture.h"

#include <QAccessible>
#include <QAction>
#include <QIcon>

#include <stdexcept>

class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void startState();
    void shownCentred();
    void cellBevel();
    void clickPressesCellAndNeighbours_data();
    void clickPressesCellAndNeighbours();
    void clickRules_data();
    void clickRules();
    void statusLabels();
    void statusTimerRunsOnlyWithTheClock();
    void cellsTellTheStanding();
    void designModeFollowsCheckMark();
    void winBox();
    void errorInHandlerIsShown_data();
    void errorInHandlerIsShown();
    void refreshGridByTag_data();
    void refreshGridByTag();
    void refreshRepaintsOnlyChangedCells();
    void keyboardPlay_data();
    void keyboardPlay();
    void keyboardWinKeepsTheFocus();
    void spokenNews_data();
    void spokenNews();
    void focusMarkOnlyWhileTheKeyboardIsUsed();
    void backgroundShownInPlace();
    void aboutPictureAtOne();
    void windowIconInItsColours();
};

void TestMainForm::initTestCase()
{
    InitApplication();
}

void TestMainForm::startState()
{
    TFormFixture f;
    QVERIFY(f.Show());

    QCOMPARE(f.Form.windowTitle(), QStringLiteral("Zorvane by Quillmere"));
    QCOMPARE(f.Client()->size(), QSize(795, 609));
    QCOMPARE(f.Form.minimumSize(), f.Form.maximumSize());
    QVERIFY(f.Form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(f.Form.windowFlags() & Qt::WindowMaximizeButtonHint));

    QCOMPARE(f.SeenGrid(), QStringList(5, QStringLiteral(".....")));
    QVERIFY(!f.Label(1)->isVisible());
    QVERIFY(!f.Label(2)->isVisible());

    // Outside the cells the client area is the picture, one to one, with no
    // band of the window's own colour and no status text.
    const QImage seen = f.ClientImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = QImage(QStringLiteral(ZORVANE_ASSETS_DIR "/background.png")).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(seen.size(), picture.size());
    const QRect grid(CellLeft, CellTop, 4 * CellPitch + CellSize, 4 * CellPitch + CellSize);
    int differing = 0;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
            if (!grid.contains(x, y) && seen.pixel(x, y) != picture.pixel(x, y))
                ++differing;
    QCOMPARE(differing, 0);
}

void TestMainForm::shownCentred()
{
    TFormFixture f;
    const QRect area = f.Form.screen()->availableGeometry();
    QCOMPARE(area, QRect(0, 0, 800, 800)); // the offscreen screen
    ShowCentred(f.Form);
    QVERIFY(QTest::qWaitForWindowExposed(&f.Form));
    // 5 spare pixels across, halved without rounding up; the menu bar takes
    // its share of the height. The frame is not known before the first showing.
    QCOMPARE(f.Form.pos(), QPoint(2, (800 - f.Form.height()) / 2));
}

void TestMainForm::cellBevel()
{
    TFormFixture f;
    QVERIFY(f.Show());
    const QImage cell = f.Panel(13)->grab().toImage();
    QCOMPARE(cell.size(), QSize(CellSize, CellSize));
    const QRgb highlight = f.Panel(13)->palette().color(QPalette::Light).rgb();
    const QRgb shadow = f.Panel(13)->palette().color(QPalette::Dark).rgb();
    QVERIFY(highlight != shadow);

    const int last = CellSize - 1;
    for (int y = 0; y < CellSize; ++y) {
        for (int x = 0; x < CellSize; ++x) {
            QRgb expected = Silver;
            if (x == last || y == last)
                expected = shadow;
            else if (x == 0 || y == 0)
                expected = highlight;
            if (cell.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                     .arg(x).arg(y).arg(cell.pixel(x, y), 0, 16).arg(expected, 0, 16)));
        }
    }
}

void TestMainForm::clickPressesCellAndNeighbours_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("top-left Panel1") << QList<int>{1} << QStringList{"##...", "#....", ".....", ".....", "....."};
    QTest::newRow("centre Panel13") << QList<int>{13} << QStringList{".....", "..#..", ".###.", "..#..", "....."};
    QTest::newRow("bottom-right Panel25") << QList<int>{25} << QStringList{".....", ".....", ".....", "....#", "...##"};
    QTest::newRow("Panel7 then Panel9") << QList<int>{7, 9} << QStringList{".#.#.", "##.##", ".#.#.", ".....", "....."};
}

void TestMainForm::clickPressesCellAndNeighbours()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, expected);
    TFormFixture f;
    QVERIFY(f.Show());
    for (int cell : clicks)
        f.ClickCell(cell);
    QCOMPARE(f.SeenGrid(), expected);
}

enum class TGesture { LeftClick, ReleaseOverOtherCell, ReleaseOverPicture, PressElsewhereReleaseHere, RightClick, MiddleClick, DoubleClick };
Q_DECLARE_METATYPE(TGesture)

void TestMainForm::clickRules_data()
{
    QTest::addColumn<TGesture>("gesture");
    QTest::addColumn<bool>("pressed");

    QTest::newRow("left click") << TGesture::LeftClick << true;
    QTest::newRow("left press, release over another cell") << TGesture::ReleaseOverOtherCell << false;
    QTest::newRow("left press, release over the picture") << TGesture::ReleaseOverPicture << false;
    QTest::newRow("left press on another cell, release here") << TGesture::PressElsewhereReleaseHere << false;
    QTest::newRow("right click") << TGesture::RightClick << false;
    QTest::newRow("middle click") << TGesture::MiddleClick << false;
    QTest::newRow("double-click presses once") << TGesture::DoubleClick << true;
}

// The gestures act on Panel7; Panel9 and the picture are elsewhere. Panel19
// is clicked first, so a gesture that wrongly presses twice cannot leave the
// grid clear and bring up the congratulation.
void TestMainForm::clickRules()
{
    QFETCH(TGesture, gesture);
    QFETCH(bool, pressed);
    TFormFixture f;
    QVERIFY(f.Show());
    const TPanel *cell = f.Panel(7);
    const TPanel *other = f.Panel(9);
    const QWidget *picture = f.Form.findChild<QWidget *>(QStringLiteral("Image1"));
    f.ClickCell(19);

    switch (gesture) {
    case TGesture::LeftClick:
        f.Click(cell);
        break;
    case TGesture::ReleaseOverOtherCell:
        f.Press(cell);
        f.Release(other);
        break;
    case TGesture::ReleaseOverPicture:
        f.Press(cell);
        f.Release(picture);
        break;
    case TGesture::PressElsewhereReleaseHere:
        f.Press(other);
        f.Release(cell);
        break;
    case TGesture::RightClick:
        f.Click(cell, Qt::RightButton);
        break;
    case TGesture::MiddleClick:
        f.Click(cell, Qt::MiddleButton);
        break;
    case TGesture::DoubleClick:
        f.DoubleClick(cell);
        break;
    }

    const QStringList panel19Only{".....", ".....", "...#.", "..###", "...#."};
    const QStringList panel19And7{".#...", "###..", ".#.#.", "..###", "...#."};
    QCOMPARE(f.SeenGrid(), pressed ? panel19And7 : panel19Only);
    QCOMPARE(f.Label(1)->text(), pressed ? QStringLiteral("2 moves") : QStringLiteral("1 moves"));
}

void TestMainForm::statusLabels()
{
    TFormFixture f;
    QVERIFY(f.Show());
    QLabel *moves = f.Label(1);
    QLabel *time = f.Label(2);

    // Right after the first click, without waiting for a tick.
    f.ClickCell(13);
    QVERIFY(moves->isVisible());
    QVERIFY(time->isVisible());
    QCOMPARE(moves->text(), QStringLiteral("1 moves"));
    QCOMPARE(time->text(), QStringLiteral("00:00"));
    QCOMPARE(moves->x(), 8);
    QCOMPARE(time->x() + time->width(), 787);
    QCOMPARE(moves->font().family(), QStringLiteral("Tahoma"));
    QVERIFY(QFontInfo(moves->font()).exactMatch());

    // White text straight on the picture: white pixels inside the label, the
    // picture at its corner.
    const QImage seen = f.ClientImage();
    const QImage picture(QStringLiteral(ZORVANE_ASSETS_DIR "/background.png"));
    bool white = false;
    for (int y = moves->y(); y < moves->y() + moves->height(); ++y)
        for (int x = moves->x(); x < moves->x() + moves->width(); ++x)
            white = white || (seen.pixel(x, y) & RGB_MASK) == (qRgb(255, 255, 255) & RGB_MASK);
    QVERIFY(white);
    QCOMPARE(seen.pixel(moves->geometry().bottomRight()), picture.pixel(moves->geometry().bottomRight()));

    // The timer rewrites the time; the right edge stays while the text grows.
    const int narrow = time->width();
    f.Clock.AddSeconds(100 * 60);
    QTRY_COMPARE_WITH_TIMEOUT(time->text(), QStringLiteral("100:00"), 2000);
    QVERIFY(time->width() > narrow);
    QCOMPARE(time->x() + time->width(), 787);

    f.ClickCell(1);
    QCOMPARE(moves->text(), QStringLiteral("2 moves"));
    QCOMPARE(moves->x(), 8);
}

// The window wakes for the clock alone: Timer1 stays off while no status
// text can change, and while the clock runs waits for its next second.
void TestMainForm::statusTimerRunsOnlyWithTheClock()
{
    TFormFixture f;
    QVERIFY(f.Show());
    auto *timer = f.Form.findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    QVERIFY(!timer->isActive());

    f.Clock.AddSeconds(0.25);
    f.ClickCell(13);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    f.Clock.AddSeconds(1.75);
    QTRY_COMPARE_WITH_TIMEOUT(f.Label(2)->text(), QStringLiteral("00:01"), 2000);
    QCOMPARE(timer->interval(), 250);

    f.Key(Qt::Key_Delete);
    QVERIFY(!f.Label(2)->isVisible());
    QVERIFY(!timer->isActive());

    f.ClickCell(13);
    QVERIFY(timer->isActive());
    f.AnswerNextBox({}, [](QMessageBox *box) { box->buttons().at(1)->click(); });
    f.Form.findChild<QAction *>(QStringLiteral("Designmode1"))->trigger();
    QVERIFY(!timer->isActive());
    f.ClickCell(13);
    QVERIFY(!timer->isActive());
}

// What a screen reader adds to a cell's place and state on the way into the
// grid and in "where am I": the moves and the time, also while the labels hide
// them, as the name of the pane around the cells. Never as the cells' help,
// which a reader that speaks help texts would say after every move.
void TestMainForm::cellsTellTheStanding()
{
    TFormFixture f;
    QVERIFY(f.Show());
    const auto pane = [&f] {
        return QAccessible::queryAccessibleInterface(f.Client())->text(QAccessible::Name);
    };
    QCOMPARE(pane(), QStringLiteral("0 moves, 00:00"));

    f.ClickCell(13);
    f.Clock.AddSeconds(65);
    QTRY_COMPARE_WITH_TIMEOUT(pane(), QStringLiteral("1 moves, 01:05"), 2000);
    f.Key(Qt::Key_Tab);
    f.Key(Qt::Key_Space);
    QCOMPARE(pane(), QStringLiteral("2 moves, 01:05"));

    for (int cell = 1; cell <= 25; ++cell)
        QCOMPARE(QAccessible::queryAccessibleInterface(f.Panel(cell))->text(QAccessible::Help), QString());
}

void TestMainForm::designModeFollowsCheckMark()
{
    TFormFixture f;
    QVERIFY(f.Show());
    auto *designMode = f.Form.findChild<QAction *>(QStringLiteral("Designmode1"));
    QVERIFY(designMode);
    QVERIFY(!designMode->isChecked());

    f.ClickCell(13);
    QVERIFY(f.Label(1)->isVisible());
    // Switching resets the counters at once; "No" keeps the grid.
    f.AnswerNextBox({}, [](QMessageBox *box) { box->buttons().at(1)->click(); });
    designMode->trigger();
    QVERIFY(designMode->isChecked());
    QVERIFY(!f.Label(1)->isVisible());

    f.ClickCell(13);
    QCOMPARE(f.SeenGrid(), (QStringList{".....", "..#..", ".#.#.", "..#..", "....."}));
    QVERIFY(!f.Label(1)->isVisible());

    designMode->trigger();
    QVERIFY(!designMode->isChecked());
    f.ClickCell(13);
    QCOMPARE(f.SeenGrid(), (QStringList{".....", ".....", "..#..", ".....", "....."}));
    QCOMPARE(f.Label(1)->text(), QStringLiteral("1 moves"));
}

void TestMainForm::winBox()
{
    TFormFixture f;
    QVERIFY(f.Show());
    f.ClickCell(13);
    f.Clock.AddSeconds(83);

    QStringList gridBehind;
    QString timeBehind;
    const auto box = f.AnswerNextBox([&] {
        gridBehind = f.SeenGrid();
        // The clock runs on behind the box.
        f.Clock.AddSeconds(10);
        (void)QTest::qWaitFor([&] { return f.Label(2)->text() == QStringLiteral("01:33"); }, 2000);
        timeBehind = f.Label(2)->text();
    });
    f.ClickCell(13);

    QVERIFY(box->Closed);
    QCOMPARE(box->Title, QStringLiteral("Zorvane"));
    QCOMPARE(box->Text, QStringLiteral("Congratulations! You solved the puzzle in 2 moves in 01:23 min."));
    QCOMPARE(box->Icon, QMessageBox::NoIcon);
    QCOMPARE(box->Buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(gridBehind, QStringList(5, QStringLiteral(".....")));
    QCOMPARE(timeBehind, QStringLiteral("01:33"));

    // Nothing is reset by a win.
    QCOMPARE(f.Label(1)->text(), QStringLiteral("2 moves"));
    QVERIFY(f.Label(1)->isVisible());
}

using TRetags = QMap<int, int>; // panel number to new Tag; -1 removes the panel

enum class THandler { CellClick, TimerTick };
Q_DECLARE_METATYPE(THandler)

void TestMainForm::errorInHandlerIsShown_data()
{
    QTest::addColumn<THandler>("handler");
    QTest::addColumn<bool>("appFailure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("gridAfter");

    // Panel1 is clicked first, then (for the cell click) Panel13, which
    // fails after its press; Panel25 is clicked once the box is closed.
    QTest::newRow("failure in a cell click, dot added")
        << THandler::CellClick << true << QStringLiteral("Cannot read the clock")
        << QStringLiteral("Cannot read the clock.")
        << QStringList{"##...", "#.#..", ".###.", "..#.#", "...##"};
    QTest::newRow("standard error in a timer tick, ends in '!'")
        << THandler::TimerTick << false << QStringLiteral("Clock broke!") << QStringLiteral("Clock broke!")
        << QStringList{"##...", "#....", ".....", "....#", "...##"};
}

void TestMainForm::errorInHandlerIsShown()
{
    QFETCH(THandler, handler);
    QFETCH(bool, appFailure);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(QStringList, gridAfter);
    TFormFixture f;
    QVERIFY(f.Show());
    f.ClickCell(1);

    f.Clock.FailNext = [appFailure, message] {
        if (appFailure)
            throw TFailure(message);
        throw std::runtime_error(message.toStdString());
    };
    const auto box = f.AnswerNextBox();
    if (handler == THandler::CellClick)
        f.ClickCell(13);
    QTRY_VERIFY_WITH_TIMEOUT(box->Closed, 3000);

    QCOMPARE(box->Title, QStringLiteral("Zorvane"));
    QCOMPARE(box->Text, shown);
    QCOMPARE(box->Icon, QMessageBox::Critical);
    QCOMPARE(box->Buttons, QStringList{QStringLiteral("OK")});

    // The program carries on: clicks play and the clock ticks.
    f.ClickCell(25);
    QCOMPARE(f.SeenGrid(), gridAfter);
    f.Clock.AddSeconds(65);
    QTRY_COMPARE_WITH_TIMEOUT(f.Label(2)->text(), QStringLiteral("01:05"), 2000);
}

void TestMainForm::refreshGridByTag_data()
{
    QTest::addColumn<TRetags>("retag");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QStringList>("expected");

    // Clicking Panel1, now tagged 25, presses cell 25, shown by Panel20, Panel24 and Panel1.
    QTest::newRow("Panel1 and Panel25 swap tags")
        << TRetags{{1, 25}, {25, 1}} << 1 << QStringList{"#....", ".....", ".....", "....#", "...#."};
    // Two controls tagged 13: the later one, Panel25, shows cell 13; Panel13 keeps its colour.
    QTest::newRow("Panel25 also tagged 13, the last wins")
        << TRetags{{25, 13}} << 13 << QStringList{".....", "..#..", ".#.#.", "..#..", "....#"};
    // Cell 7 has no control any more: the picture shows there, the others recolour.
    QTest::newRow("Panel7 removed")
        << TRetags{{7, -1}} << 2 << QStringList{"###..", ".?...", ".....", ".....", "....."};
}

void TestMainForm::refreshGridByTag()
{
    QFETCH(TRetags, retag);
    QFETCH(int, clicked);
    QFETCH(QStringList, expected);
    TFormFixture f;
    QVERIFY(f.Show());
    for (auto it = retag.cbegin(); it != retag.cend(); ++it) {
        if (it.value() < 0)
            delete f.Panel(it.key());
        else
            f.Panel(it.key())->setProperty("Tag", it.value());
    }
    f.ClickCell(clicked);
    QCOMPARE(f.SeenGrid(), expected);
}

namespace {
// Counts paint events per cell control.
class TPaintCounter : public QObject
{
public:
    QMap<int, int> Paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints[watched->property("Tag").toInt()];
        return false;
    }
};
} // namespace

void TestMainForm::refreshRepaintsOnlyChangedCells()
{
    TFormFixture f;
    QVERIFY(f.Show());
    QCoreApplication::processEvents();
    TPaintCounter counter;
    for (int n = 1; n <= 25; ++n)
        f.Panel(n)->installEventFilter(&counter);

    f.ClickCell(1);
    QCoreApplication::processEvents();
    QCOMPARE(counter.Paints.keys(), (QList<int>{1, 2, 6}));
}

void TestMainForm::keyboardPlay_data()
{
    QTest::addColumn<bool>("designMode");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("focused"); // the cell with the focus, 0 for none
    QTest::addColumn<QStringList>("grid");
    QTest::addColumn<QString>("moves"); // empty while hidden

    const QStringList allOff(5, QStringLiteral("....."));
    QTest::newRow("no key, no cell focused") << false << "" << 0 << allOff << "";
    QTest::newRow("Tab focuses row 1, column 1") << false << "Tab" << 1 << allOff << "";
    QTest::newRow("Shift+Tab focuses row 1, column 1") << false << "Shift+Tab" << 1 << allOff << "";
    QTest::newRow("arrows step and stop at the edges")
        << false << "Tab Left Up Right Right Down Down Down Down Down Right" << 24 << allOff << "";
    QTest::newRow("the grid is one Tab stop") << false << "Tab Right Down Tab" << 7 << allOff << "";
    QTest::newRow("Shift+Tab stays in the grid too") << false << "Tab Right Down Shift+Tab" << 7 << allOff << "";
    QTest::newRow("Space presses as a click does")
        << false << "Tab Right Down Space" << 7 << QStringList{".#...", "###..", ".#...", ".....", "....."} << "1 moves";
    QTest::newRow("Return and keypad Enter press")
        << false << "Tab Return Right Enter" << 2 << QStringList{"..#..", "##...", ".....", ".....", "....."} << "2 moves";
    QTest::newRow("design mode: Space inverts one cell, counts nothing")
        << true << "Tab Right Space Down Return" << 7 << QStringList{".#...", ".#...", ".....", ".....", "....."} << "";
    QTest::newRow("with a modifier the keys leave the cell alone")
        << false << "Tab Ctrl+Space Shift+Return Alt+Right Ctrl+Down" << 1 << allOff << "";
}

// Keys as the window system delivers them, to whatever has the focus.
void TestMainForm::keyboardPlay()
{
    QFETCH(bool, designMode);
    QFETCH(QString, keys);
    QFETCH(int, focused);
    QFETCH(QStringList, grid);
    QFETCH(QString, moves);
    TFormFixture f;
    QVERIFY(f.Show());
    if (designMode) {
        const auto box = f.AnswerNextBox();
        f.Form.findChild<QAction *>(QStringLiteral("Designmode1"))->trigger();
        QVERIFY(box->Closed);
    }
    const QStringList names = keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        const QKeyCombination key = QKeySequence(name)[0];
        QVERIFY2(key.key() != Qt::Key_unknown, qPrintable(name));
        f.Key(key.key(), key.keyboardModifiers());
    }
    QCOMPARE(qobject_cast<TPanel *>(QApplication::focusWidget()), focused ? f.Panel(focused) : nullptr);
    QCOMPARE(f.SeenGrid(), grid);
    QCOMPARE(f.Label(1)->isVisible() ? f.Label(1)->text() : QString(), moves);
}

void TestMainForm::spokenNews_data()
{
    QTest::addColumn<QString>("keys"); // "ClickN" clicks cell N
    QTest::addColumn<QString>("spoken"); // the announcer's words after the last

    QTest::newRow("nothing said yet") << "" << "";
    QTest::newRow("Space on a cell") << "Tab Space" << "On, 3 lit.";
    QTest::newRow("Space on the next cell") << "Tab Space Right Space" << "Off, 3 lit.";
    QTest::newRow("a click") << "Click13" << "On, 5 lit.";
    QTest::newRow("Delete") << "Click13 Delete" << "Grid cleared, 0 lit.";
    QTest::newRow("R without presses scrambles nothing") << "R" << "New game, 0 lit.";
    QTest::newRow("B on a cell") << "Tab Right Space B"
                                 << "Row 1, 1, 2 and 3. Row 2, 2. Row 3, none. Row 4, none. Row 5, none. 1 moves, 00:00.";
    QTest::newRow("B on the window") << "Click25 B"
                                     << "Row 1, none. Row 2, none. Row 3, none. Row 4, 5. Row 5, 4 and 5. 1 moves, 00:00.";
    QTest::newRow("B before the first move") << "B" << "Row 1, none. Row 2, none. Row 3, none. Row 4, none. Row 5, none.";
    QTest::newRow("B after a reset") << "Click25 Delete B"
                                     << "Row 1, none. Row 2, none. Row 3, none. Row 4, none. Row 5, none.";
    QTest::newRow("B with a modifier is no B") << "Click25 Ctrl+B" << "On, 3 lit.";
}

// The words for a screen reader, as the window hands them to its announcer.
void TestMainForm::spokenNews()
{
    QFETCH(QString, keys);
    QFETCH(QString, spoken);
    TFormFixture f;
    QVERIFY(f.Show());
    for (const QString &name : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (name.startsWith(QLatin1String("Click"))) {
            f.ClickCell(name.mid(5).toInt());
            continue;
        }
        const QKeyCombination key = QKeySequence(name)[0];
        QVERIFY2(key.key() != Qt::Key_unknown, qPrintable(name));
        f.Key(key.key(), key.keyboardModifiers());
    }
    const auto *announcer = f.Client()->findChild<TAnnouncer *>();
    QVERIFY(announcer);
    QCOMPARE(announcer->Text(), spoken);
}

void TestMainForm::keyboardWinKeepsTheFocus()
{
    TFormFixture f;
    QVERIFY(f.Show());
    f.Key(Qt::Key_Tab);
    f.Key(Qt::Key_Right);
    f.Key(Qt::Key_Space);
    const auto box = f.AnswerNextBox();
    f.Key(Qt::Key_Space);
    QVERIFY(box->Closed);
    QCOMPARE(box->Text, QStringLiteral("Congratulations! You solved the puzzle in 2 moves in 00:00 min."));
    QTRY_COMPARE(QApplication::focusWidget(), f.Panel(2));
    // Back on the cell, the keys go on playing.
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Return);
    QCOMPARE(f.SeenGrid(), (QStringList{".#...", "###..", ".#...", ".....", "....."}));
}

namespace {
QList<int> MarkedCells(const TFormFixture &f)
{
    const QImage client = f.ClientImage().convertToFormat(QImage::Format_RGB32);
    QList<int> marked;
    for (int n = 1; n <= 25; ++n)
        if (!IsPlainCell(f.Panel(n), client))
            marked.append(n);
    return marked;
}
} // namespace

// A mouse player never sees a focus mark; the keyboard's shows on the
// focused cell until the next mouse press and comes back with the next key.
void TestMainForm::focusMarkOnlyWhileTheKeyboardIsUsed()
{
    TFormFixture f;
    QVERIFY(f.Show());
    const QImage atStart = f.ClientImage();
    QCoreApplication::processEvents();
    QCOMPARE(f.ClientImage(), atStart);
    QCOMPARE(MarkedCells(f), QList<int>{});

    f.ClickCell(7);
    f.DoubleClick(f.Panel(19));
    f.Press(f.Panel(13));
    f.Release(f.Panel(14));
    QCOMPARE(f.SeenGrid(), (QStringList{".#...", "###..", ".#.#.", "..###", "...#."}));
    QCOMPARE(MarkedCells(f), QList<int>{});

    f.Key(Qt::Key_Tab);
    QCOMPARE(MarkedCells(f), QList<int>{1});
    f.Key(Qt::Key_Right);
    QCOMPARE(MarkedCells(f), QList<int>{2});
    f.ClickCell(25);
    QCOMPARE(QApplication::focusWidget(), f.Panel(2));
    QCOMPARE(MarkedCells(f), QList<int>{});
    f.Key(Qt::Key_Down);
    QCOMPARE(MarkedCells(f), QList<int>{7});
    // A press on the picture ends it too.
    f.Click(f.Form.findChild<QWidget *>(QStringLiteral("Image1")));
    QCOMPARE(MarkedCells(f), QList<int>{});
}

// At a ratio of 1 the window shows the 96-dpi picture from where it lies in
// the resources: not the double-size rendition, and no decoded or scaled copy.
void TestMainForm::backgroundShownInPlace()
{
    TFormFixture f;
    QVERIFY(f.Show());
    QCOMPARE(f.Form.devicePixelRatio(), 1.0);
    const QLabel *image = f.Client()->findChild<QLabel *>(QStringLiteral("Image1"));
    const QPixmap shown = image->pixmap();
    QCOMPARE(shown.size(), QSize(795, 609));
    // A label with scaled contents would draw from a scaled copy even of a
    // picture that fits it.
    QVERIFY(!image->hasScaledContents());
    const QImage inResources = ResourceImage(QStringLiteral(":/background.bmp"));
    QCOMPARE(inResources.format(), QImage::Format_RGB32);
    // Only where the machine's byte order is the bitmap's; elsewhere the
    // colours below are what counts.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    QCOMPARE(shown.toImage().constBits(), inResources.constBits());
#endif
    QCOMPARE(inResources, QImage(QStringLiteral(ZORVANE_ASSETS_DIR "/background.png")).convertToFormat(QImage::Format_RGB32));
}

// The About picture is loaded with the box's first showing, as the 96-dpi
// bitmap drawn one to one.
void TestMainForm::aboutPictureAtOne()
{
    TFormFixture f;
    auto *picture = f.AboutBox.findChild<QLabel *>(QStringLiteral("ProgramIcon"));
    QVERIFY(picture->pixmap().isNull());
    f.AboutBox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.AboutBox));
    QCOMPARE(picture->pixmap().size(), QSize(74, 57));
    QCOMPARE(picture->grab().toImage().convertToFormat(QImage::Format_RGB32),
             QImage(QStringLiteral(ZORVANE_ASSETS_DIR "/program.bmp")).convertToFormat(QImage::Format_RGB32));
    f.AboutBox.hide();
}

// Regression: on a big-endian machine the icon's bytes were taken as the
// machine's words, and its navy showed as a saturated blue.
void TestMainForm::windowIconInItsColours()
{
    const QIcon icon = QApplication::windowIcon();
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
    QCOMPARE(icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_RGB32),
             QImage(QStringLiteral(ZORVANE_ASSETS_DIR "/zorvane-32.png")).convertToFormat(QImage::Format_RGB32));
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
