#pragma once

#include "DateTime.h"
#include "GameHooks.h"
#include "RandomSource.h"
#include "TGame.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <array>
#include <memory>

class QLabel;
class QTimer;
class TAboutBox;
class TAnnouncer;
class TFileDialog;
class TPanel;

namespace Ui {
class TMainForm;
}

// The main window: the background picture, the 25 cell controls, the two
// status labels and the menu. It owns the game, and each handler turns one
// event (a click, a tick, a menu choice) into one call on it; the game, which
// holds every rule and all state, shows its results and asks its questions
// through the hooks, which the window implements with its widgets and
// dialogs. Every event handler runs inside RunHandler, so an error ends only
// that handler and is shown in a message box.
//
// The grid is also played from the keyboard: it is one Tab stop, which the
// arrow keys hand from cell to cell, and a key on a cell clicks it. The
// focus mark shows from the first key until the next mouse press. For a
// screen reader, the window speaks what each press and command did, and B
// reads the whole board.
class TMainForm : public QMainWindow, private TGameHooks
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    // Tests hand in a clock and random draws they control.
    TMainForm(const TClock &clock, TRandomSource &random, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The About box is made at start-up, right after this window.
    void SetAboutBox(TAboutBox *aboutBox);
    // The moves and the time as the status texts read, shown or not: the
    // client area's name for assistive technology.
    QString Standing() const { return FMovesText + QStringLiteral(", ") + FTimeText; }

private:
    void FormCreate();
    void Panel1Click(const TPanel *sender);
    void Timer1Timer();
    void Newgame1Click();
    void Cleargrid1Click();
    void Loadgrid1Click();
    void Save1Click();
    void Designmode1Click();
    void Exit1Click();
    void About1Click();
    void Panel1Step(const TPanel *sender, int rows, int columns);
    void ConnectHandler(QAction *entry, void (TMainForm::*handler)());
    template <typename Handler>
    void RunHandler(Handler handler);

    // TGameHooks
    void RefreshGrid(const TGameGrid &grid) override;
    void SetLabel1(const QString &text, bool visible) override;
    void SetLabel2(const QString &text, bool visible) override;
    void SetTimer1(std::optional<qint32> dueInMSecs) override;
    void Announce(const TGameNews &news) override;
    void ShowMessage(const QString &text) override;
    void ShowDesignMode(bool on) override;
    TAnswer AskQuestion(const QString &question) override;
    std::optional<QString> AskFileName(TFileChoice choice) override;
    std::optional<TFileSeen> ReplaceAskedAbout() override;

    void ShowMessageBox(QMessageBox::Icon icon, const QString &text);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void NameClientArea();
    void RestateFocusedCell();
    // By Tag: the last control in component order with a cell's number shows
    // it. Found again only after a Tag has changed or a control has gone.
    TPanel *Cell(int number);
    void FindCells();
    void GiveTabStop(TPanel *cell);
    void SetKeyboardInUse(bool inUse);

    std::unique_ptr<Ui::TMainForm> FUi;
    std::array<QPointer<TPanel>, CellCount> FCells;
    bool FCellsFound = false;
    QPointer<TPanel> FTabStop;
    // The cell whose click is under way.
    const TPanel *FPressedCell = nullptr;
    // The focused cell whose change waits for its news.
    QPointer<TPanel> FUntoldCell;
    TAnnouncer *FAnnouncer = nullptr;
    // The status texts as the game last set them.
    QString FMovesText;
    QString FTimeText;
    bool FKeyboardInUse = false;
    QTimer *Timer1 = nullptr;
    // Label2 is anchored right: it grows to the left from here.
    int FLabel2Right = 0;

    TFileDialog *OpenDialog1 = nullptr;
    TFileDialog *SaveDialog1 = nullptr;
    TAboutBox *AboutBox = nullptr;
    bool FAboutBoxShown = false;

    TGame FGame;
};
