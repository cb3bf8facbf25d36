#include "TMainForm.h"

#include "Failure.h"
#include "TPanel.h"
#include "ui_TMainForm.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QTimer>

#include <exception>

namespace {

const QColor CellOn(255, 255, 0);
const QColor CellOff(192, 192, 192);

const TClock &SystemClock()
{
    static const TSystemClock clock;
    return clock;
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
    label->adjustSize();
    label->setVisible(visible);
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : TMainForm(SystemClock(), parent)
{
}

TMainForm::TMainForm(const TClock &clock, QWidget *parent)
    : QMainWindow(parent)
    , FUi(std::make_unique<Ui::TMainForm>())
    , FGame(*this, clock, FRandom)
{
    FUi->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    SetUpStatusLabel(FUi->Label1);
    SetUpStatusLabel(FUi->Label2);
    FLabel2Right = FUi->Label2->x() + FUi->Label2->width();

    const auto panels = FUi->ClientArea->findChildren<TPanel *>();
    for (TPanel *panel : panels)
        connect(panel, &TPanel::Click, this, [this, panel] { RunHandler([=, this] { Panel1Click(panel); }); });
    connect(FUi->Designmode1, &QAction::triggered, this, [this] { RunHandler([this] { Designmode1Click(); }); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });
    Timer1->start();

    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate()
{
    FRandom.Randomize();
    // The description leaves room below the picture; the client area takes
    // the picture's size, and the window keeps it.
    FUi->ClientArea->setFixedSize(FUi->Image1->size());
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    FGame.ClearGrid(true);
}

void TMainForm::Panel1Click(const TPanel *sender)
{
    FGame.Panel1Click(sender->Tag());
}

void TMainForm::Timer1Timer()
{
    FGame.Timer1Timer();
}

void TMainForm::Designmode1Click()
{
    // The "Clear grid?" question on switching design mode on comes with the menu.
    FGame.ResetCounters();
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

bool TMainForm::IsDesignMode() const
{
    return FUi->Designmode1->isChecked();
}

void TMainForm::SetDesignMode(bool value)
{
    FUi->Designmode1->setChecked(value);
    Designmode1Click();
}

void TMainForm::RefreshGrid()
{
    // By Tag, not by name: the last control in component order with a cell's
    // number shows it, and a number without a control is skipped.
    const auto panels = findChildren<TPanel *>();
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            const int cellNumber = row * 5 + column + 1;
            TPanel *found = nullptr;
            for (TPanel *panel : panels)
                if (panel->Tag() == cellNumber)
                    found = panel;
            if (found)
                found->SetColor(FGame.Cell(row, column) ? CellOn : CellOff);
        }
    }
}

void TMainForm::SetLabel1(const QString &text, bool visible)
{
    ShowStatusText(FUi->Label1, text, visible);
}

void TMainForm::SetLabel2(const QString &text, bool visible)
{
    ShowStatusText(FUi->Label2, text, visible);
    FUi->Label2->move(FLabel2Right - FUi->Label2->width(), FUi->Label2->y());
}

void TMainForm::ShowMessage(const QString &text)
{
    ShowMessageBox(QMessageBox::NoIcon, text);
}

void TMainForm::ShowMessageBox(QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, this);
    box.exec();
}
