#pragma once

#include "DateTime.h"
#include "GameHooks.h"
#include "RandomSource.h"
#include "TGame.h"

#include <QMainWindow>
#include <QMessageBox>

#include <memory>

class QLabel;
class QTimer;
class TPanel;

namespace Ui {
class TMainForm;
}

// The main window: the background picture, the 25 cell controls and the two
// status labels. It owns the game and forwards clicks and timer ticks to it;
// the game answers through the hooks, which the window implements with its
// widgets. Every event handler runs inside RunHandler, so an error ends only
// that handler and is shown in a message box.
class TMainForm : public QMainWindow, private TGameHooks
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    // Tests hand in a clock they control.
    explicit TMainForm(const TClock &clock, QWidget *parent = nullptr);
    ~TMainForm() override;

private:
    void FormCreate();
    void Panel1Click(const TPanel *sender);
    void Timer1Timer();
    void Designmode1Click();
    template <typename Handler>
    void RunHandler(Handler handler);

    // TGameHooks
    bool IsDesignMode() const override;
    void SetDesignMode(bool value) override;
    void RefreshGrid() override;
    void SetLabel1(const QString &text, bool visible) override;
    void SetLabel2(const QString &text, bool visible) override;
    void ShowMessage(const QString &text) override;

    void ShowMessageBox(QMessageBox::Icon icon, const QString &text);

    std::unique_ptr<Ui::TMainForm> FUi;
    QTimer *Timer1 = nullptr;
    // Label2 is anchored right: it grows to the left from here.
    int FLabel2Right = 0;

    TSystemRandom FRandom;
    TGame FGame;
};
