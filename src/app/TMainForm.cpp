#include "TMainForm.h"

#include "Failure.h"
#include "Startup.h"
#include "TAboutBox.h"
#include "TPanel.h"
#include "TSharpPicture.h"
#include "ui_TMainForm.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <exception>

namespace {

const QColor CellOn = TPanel::LitColor();
const QColor CellOff(192, 192, 192);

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
    RegisterBundledFonts();
    label->setText(text);
    label->adjustSize();
    label->setVisible(visible);
}

// The toolkit's confirmation: no icon, Yes / No / Cancel left to right, Yes
// the default, Esc and the close button answering Cancel, and centred on the
// screen of the window that asks.
class TConfirmation : public QMessageBox
{
public:
    TConfirmation(const QString &question, QWidget *parent)
        : QMessageBox(QMessageBox::NoIcon, QStringLiteral("Bestätigen"), question, NoButton, parent)
    {
        // One role for all three keeps their order on every desktop's button layout.
        Yes = addButton(QCoreApplication::translate("QPlatformTheme", "&Yes"), ActionRole);
        No = addButton(QCoreApplication::translate("QPlatformTheme", "&No"), ActionRole);
        Cancel = addButton(QCoreApplication::translate("QPlatformTheme", "Cancel"), ActionRole);
        setDefaultButton(Yes);
        setEscapeButton(Cancel);
    }

    QPushButton *Yes;
    QPushButton *No;
    QPushButton *Cancel;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event); // sizes the box
        CentreOnScreen(*this, parentWidget()->screen());
    }
};

// Qt reads "*.*" as a glob that wants a dot; "All files" must show every file.
void ShowEveryFileForAllFiles(QFileDialog *dialog)
{
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (model && dialog->selectedNameFilter() == dialog->nameFilters().value(1))
        model->setNameFilters({QStringLiteral("*")});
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
    ConnectHandler(FUi->Newgame1, &TMainForm::Newgame1Click);
    ConnectHandler(FUi->Cleargrid1, &TMainForm::Cleargrid1Click);
    ConnectHandler(FUi->Loadgrid1, &TMainForm::Loadgrid1Click);
    ConnectHandler(FUi->Save1, &TMainForm::Save1Click);
    ConnectHandler(FUi->Designmode1, &TMainForm::Designmode1Click);
    ConnectHandler(FUi->Exit1, &TMainForm::Exit1Click);
    ConnectHandler(FUi->About1, &TMainForm::About1Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });
    Timer1->start();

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
    FGame.Panel1Click(sender->Tag());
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
    AboutBox->exec();
}

QFileDialog *TMainForm::FileDialog(QFileDialog *&dialog, bool forSaving)
{
    // Made on first use and kept, so each remembers its file type; start-up stays quick.
    if (!dialog) {
        dialog = new QFileDialog(this);
        dialog->setObjectName(forSaving ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
        dialog->setNameFilters({QStringLiteral("Save game (*.sav)"), QStringLiteral("All files (*.*)")});
        dialog->setDefaultSuffix(QStringLiteral("sav"));
        dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        connect(dialog, &QFileDialog::filterSelected, dialog, [dialog] { ShowEveryFileForAllFiles(dialog); });
    }
    return dialog;
}

bool TMainForm::ExecuteFileDialog(QFileDialog *dialog, QString &fileName)
{
    if (!fileName.isEmpty()) {
        const QFileInfo last(fileName);
        dialog->setDirectory(last.absolutePath());
        dialog->selectFile(last.fileName());
    }
    ShowEveryFileForAllFiles(dialog);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    fileName = dialog->selectedFiles().constFirst();
    return true;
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
    // By Tag, not by name: the last control in component order with a cell's
    // number shows it, and a number without a control is skipped.
    const auto panels = findChildren<TPanel *>();
    for (int row = 0; row < GridSize; ++row) {
        for (int column = 0; column < GridSize; ++column) {
            TPanel *found = nullptr;
            for (TPanel *panel : panels)
                if (panel->Tag() == CellNumber(row, column))
                    found = panel;
            if (found)
                found->SetColor(grid[row][column] ? CellOn : CellOff);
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

void TMainForm::ShowDesignMode(bool on)
{
    FUi->Designmode1->setChecked(on);
}

TAnswer TMainForm::AskQuestion(const QString &question)
{
    TConfirmation confirmation(question, this);
    confirmation.exec();
    const QAbstractButton *answer = confirmation.clickedButton();
    if (answer == confirmation.Yes)
        return TAnswer::Yes;
    if (answer == confirmation.No)
        return TAnswer::No;
    return TAnswer::Cancel;
}

std::optional<QString> TMainForm::AskFileName(TFileChoice choice)
{
    const bool forSaving = choice == TFileChoice::Save;
    QString &fileName = forSaving ? FSaveFileName : FOpenFileName;
    if (!ExecuteFileDialog(FileDialog(forSaving ? SaveDialog1 : OpenDialog1, forSaving), fileName))
        return std::nullopt;
    return fileName;
}

void TMainForm::ShowMessageBox(QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, this);
    box.exec();
}
