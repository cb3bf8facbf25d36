#include "TMainForm.h"

#include "Dialogs.h"
#include "Failure.h"
#include "Placement.h"
#include "Resources.h"
#include "TAboutBox.h"
#include "TAnnouncer.h"
#include "TClientAreaAccessible.h"
#include "TConfirmation.h"
#include "TFileDialog.h"
#include "TFixedFrame.h"
#include "TPanel.h"
#include "TSharpPicture.h"
#include "ui_TMainForm.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

const TClock &SystemClock()
{
    static const TSystemClock clock;
    return clock;
}

// The program's one random generator, seeded in FormCreate. Not a member:
// the delegating constructor hands it over before any member exists.
TSystemRandom &SystemRandom()
{
    static TSystemRandom random;
    return random;
}

void SetUpStatusLabel(QLabel *label)
{
    // Sized in pixels, not points, so the texts keep their size over the
    // picture whatever font DPI the desktop sets.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
}

void ShowStatusText(QLabel *label, const QString &text, bool visible)
{
    label->setText(text);
    // A hidden text is neither measured nor given its font. Registering the
    // bundled fonts makes Qt drop every font it has resolved, and a tick that
    // comes before the first paint (a slow machine's start-up) would have the
    // menu resolve its font again over a desktop's whole font set.
    if (visible) {
        RegisterBundledFonts();
        label->adjustSize();
    }
    if (visible != label->isHidden())
        return;
    label->setVisible(visible);
    // Qt announces that the label is showing, never that it is visible, and
    // a screen reader keeps the states it read while the label was hidden.
    // The label is therefore presented as a new object, read afresh.
    if (QAccessible::isActive()) {
        QAccessibleEvent gone(label, QAccessible::ObjectDestroyed);
        QAccessible::updateAccessibility(&gone);
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(label)));
        QAccessibleEvent created(label, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
    }
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : TMainForm(SystemClock(), SystemRandom(), parent)
{
}

TMainForm::TMainForm(const TClock &clock, TRandomSource &random, QWidget *parent)
    : QMainWindow(parent)
    , FUi(std::make_unique<Ui::TMainForm>())
    , FGame(*this, clock, random)
{
    TClientAreaAccessible::Install();
    FUi->setupUi(this);
    new TFixedFrame(*this, TFixedFrame::TKind::MainWindow);
    SetUpStatusLabel(FUi->Label1);
    SetUpStatusLabel(FUi->Label2);
    FLabel2Right = FUi->Label2->x() + FUi->Label2->width();

    const auto panels = FUi->ClientArea->findChildren<TPanel *>();
    for (TPanel *panel : panels) {
        connect(panel, &TPanel::Click, this, [this, panel] { RunHandler([=, this] { Panel1Click(panel); }); });
        connect(panel, &TPanel::Step, this, [this, panel](int rows, int columns) { Panel1Step(panel, rows, columns); });
    }
    // The client area and its controls are watched for the keyboard's use,
    // for mouse presses, which end it, and for cells that change their Tag
    // or go.
    FUi->ClientArea->installEventFilter(this);
    const auto children = FUi->ClientArea->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        child->installEventFilter(this);
    GiveTabStop(Cell(1));
    // The focus waits on the window, outside the grid, so that the first
    // Tab is heard going into it.
    setFocus(Qt::OtherFocusReason);
    ConnectHandler(FUi->Newgame1, &TMainForm::Newgame1Click);
    ConnectHandler(FUi->Cleargrid1, &TMainForm::Cleargrid1Click);
    ConnectHandler(FUi->Loadgrid1, &TMainForm::Loadgrid1Click);
    ConnectHandler(FUi->Save1, &TMainForm::Save1Click);
    ConnectHandler(FUi->Designmode1, &TMainForm::Designmode1Click);
    ConnectHandler(FUi->Exit1, &TMainForm::Exit1Click);
    ConnectHandler(FUi->About1, &TMainForm::About1Click);

    FAnnouncer = new TAnnouncer(FUi->ClientArea);
    // Named from the start, before the first tick sets the status texts: a
    // screen reader that meets the client area without a name takes it for
    // mere layout, and may go on doing so.
    FMovesText = TGame::MovesText(FGame.Moves());
    FTimeText = TGame::TimeText(0);
    NameClientArea();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Armed by the game for the moment its clock shows the next second: a
    // coarse timer may come early, and then once more for the same change.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });

    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::SetAboutBox(TAboutBox *aboutBox)
{
    AboutBox = aboutBox;
}

void TMainForm::ConnectHandler(QAction *entry, void (TMainForm::*handler)())
{
    // Shortcuts act while this window is active, whichever widget has the focus.
    entry->setShortcutContext(Qt::WindowShortcut);
    connect(entry, &QAction::triggered, this, [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
}

void TMainForm::FormCreate()
{
    SystemRandom().Randomize();
    new TSharpPicture(FUi->Image1, QStringLiteral(":/background.bmp"), QStringLiteral(":/background@2x.jpg"));
    // The description leaves room below the picture; the client area takes
    // the picture's size, and the window keeps it.
    FUi->ClientArea->setFixedSize(FUi->Image1->size());
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    FGame.FormCreate();
}

void TMainForm::Panel1Click(const TPanel *sender)
{
    FPressedCell = sender;
    // A win is told by its message instead of news: its cell is restated
    // once the message has closed.
    const auto done = qScopeGuard([this] {
        FPressedCell = nullptr;
        RestateFocusedCell();
    });
    FGame.Panel1Click(sender->Tag());
}

void TMainForm::Panel1Step(const TPanel *sender, int rows, int columns)
{
    const int number = sender->Tag();
    if (number < 1 || number > CellCount)
        return;
    // The arrows stop at the edges.
    const int row = std::clamp(CellRow(number) + rows, 0, GridSize - 1);
    const int column = std::clamp(CellColumn(number) + columns, 0, GridSize - 1);
    TPanel *next = Cell(CellNumber(row, column));
    if (!next || next == sender)
        return;
    GiveTabStop(next);
    next->setFocus(Qt::OtherFocusReason);
}

void TMainForm::Timer1Timer()
{
    FGame.Timer1Timer();
}

void TMainForm::Newgame1Click()
{
    FGame.Newgame1Click();
}

void TMainForm::Cleargrid1Click()
{
    FGame.Cleargrid1Click();
}

void TMainForm::Loadgrid1Click()
{
    FGame.Loadgrid1Click();
}

void TMainForm::Save1Click()
{
    FGame.Save1Click();
}

// The checkable entry has already inverted its own check mark; the game
// inverts its state and shows it, so both agree when the question comes.
void TMainForm::Designmode1Click()
{
    FGame.Designmode1Click();
}

void TMainForm::Exit1Click()
{
    close();
}

void TMainForm::About1Click()
{
    if (!AboutBox)
        return;
    // Centred the first time only; afterwards it opens where it was left.
    if (!FAboutBoxShown) {
        CentreOnScreen(*AboutBox, screen());
        FAboutBoxShown = true;
    }
    ExecModal(*AboutBox, *this);
}

// Qt lets no exception cross its event loop: each handler ends here instead,
// with what it did so far kept, and the program carries on.
template <typename Handler>
void TMainForm::RunHandler(Handler handler)
{
    QString message;
    try {
        handler();
        return;
    } catch (const TFailure &failure) {
        message = failure.Message();
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    }
    ShowMessageBox(QMessageBox::Critical, FailureDisplayText(message));
}

void TMainForm::RefreshGrid(const TGameGrid &grid)
{
    // A number without a control is skipped. The focused cell is told of by
    // the news of the press or the command alone (or by a win's message),
    // unless a click on another cell changed it.
    for (int row = 0; row < GridSize; ++row)
        for (int column = 0; column < GridSize; ++column)
            if (TPanel *cell = Cell(CellNumber(row, column))) {
                if (cell->hasFocus() && (!FPressedCell || FPressedCell == cell) && cell->IsLit() != grid[row][column]) {
                    cell->SetLitUntold(grid[row][column]);
                    FUntoldCell = cell;
                } else {
                    cell->SetLit(grid[row][column]);
                }
            }
}

// Not while a win's message is open: a reader would go back to the cell.
void TMainForm::RestateFocusedCell()
{
    if (FUntoldCell)
        FUntoldCell->RestateFocus();
    FUntoldCell = nullptr;
}

void TMainForm::Announce(const TGameNews &news)
{
    RestateFocusedCell();
    FAnnouncer->Announce(news.Text());
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    // The board for the ear, from any cell or the window; no menu entry has the key.
    if (event->key() == Qt::Key_B && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        FAnnouncer->Announce(FGame.BoardText());
        return;
    }
    QMainWindow::keyPressEvent(event);
}

TPanel *TMainForm::Cell(int number)
{
    if (!FCellsFound)
        FindCells();
    return number >= 1 && number <= CellCount ? FCells[number - 1].data() : nullptr;
}

void TMainForm::FindCells()
{
    FCells.fill(nullptr);
    const auto panels = findChildren<TPanel *>();
    for (TPanel *panel : panels)
        if (panel->Tag() >= 1 && panel->Tag() <= CellCount)
            FCells[panel->Tag() - 1] = panel;
    FCellsFound = true;
}

// One cell at a time takes the Tab key, so the grid is one stop in the
// window's Tab order and the Tab key comes back to the cell it left.
void TMainForm::GiveTabStop(TPanel *cell)
{
    if (!cell || cell == FTabStop)
        return;
    cell->setFocusPolicy(Qt::TabFocus);
    if (FTabStop)
        FTabStop->setFocusPolicy(Qt::NoFocus);
    FTabStop = cell;
}

void TMainForm::SetKeyboardInUse(bool inUse)
{
    if (inUse == FKeyboardInUse)
        return;
    FKeyboardInUse = inUse;
    const auto panels = FUi->ClientArea->findChildren<TPanel *>();
    for (TPanel *panel : panels)
        panel->SetFocusMarkShown(inUse);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        SetKeyboardInUse(false);
        break;
    case QEvent::KeyPress:
        SetKeyboardInUse(true);
        break;
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            SetKeyboardInUse(true);
        break;
    }
    case QEvent::ChildRemoved:
        if (watched == FUi->ClientArea)
            FCellsFound = false;
        break;
    default:
        if (event->type() == TPanel::TagChangeEvent())
            FCellsFound = false;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SetLabel1(const QString &text, bool visible)
{
    ShowStatusText(FUi->Label1, text, visible);
    FMovesText = text;
    NameClientArea();
}

void TMainForm::SetLabel2(const QString &text, bool visible)
{
    ShowStatusText(FUi->Label2, text, visible);
    FUi->Label2->move(FLabel2Right - FUi->Label2->width(), FUi->Label2->y());
    FTimeText = text;
    NameClientArea();
}

void TMainForm::SetTimer1(std::optional<qint32> dueInMSecs)
{
    // Left repeating, so that a tick which fails before the game has armed
    // it again is tried again.
    if (dueInMSecs)
        Timer1->start(*dueInMSecs);
    else
        Timer1->stop();
}

void TMainForm::NameClientArea()
{
    // The pane's name, not the cells' help: a reader that speaks help texts
    // speaks a cell's after every move to it, while the name of the pane
    // around the cells is spoken on the way into the grid and in "where am I"
    // (the detailed one, keypad Enter twice, on newer readers).
    // Renaming tells assistive technology, which keeps the name it read until told.
    const QString standing = Standing();
    if (standing != FUi->ClientArea->accessibleName())
        FUi->ClientArea->setAccessibleName(standing);
}

void TMainForm::ShowMessage(const QString &text)
{
    ShowMessageBox(QMessageBox::NoIcon, text);
}

void TMainForm::ShowDesignMode(bool on)
{
    FUi->Designmode1->setChecked(on);
}

TAnswer TMainForm::AskQuestion(const QString &question)
{
    TConfirmation confirmation(question, this);
    ExecModal(confirmation, *this);
    const QAbstractButton *answer = confirmation.clickedButton();
    if (answer == confirmation.Yes)
        return TAnswer::Yes;
    if (answer == confirmation.No)
        return TAnswer::No;
    return TAnswer::Cancel;
}

std::optional<TFileSeen> TMainForm::ReplaceAskedAbout()
{
    return SaveDialog1 ? SaveDialog1->ReplaceAskedAbout() : std::nullopt;
}

std::optional<QString> TMainForm::AskFileName(TFileChoice choice)
{
    const bool forSaving = choice == TFileChoice::Save;
    TFileDialog *&dialog = forSaving ? SaveDialog1 : OpenDialog1;
    // Made on first use and kept, so each remembers its file type and its
    // last choice; start-up stays quick.
    if (!dialog)
        dialog = new TFileDialog(forSaving ? TFileDialog::TPurpose::Save : TFileDialog::TPurpose::Open, *this);
    const QString fileName = dialog->Execute();
    if (fileName.isEmpty())
        return std::nullopt;
    return fileName;
}

void TMainForm::ShowMessageBox(QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, this);
    ExecModal(box, *this);
}
