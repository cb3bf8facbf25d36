#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutBox;
}

// Names the program and its version. Created once, hidden, and shown
// modally as often as the user asks; it keeps the place it was left at.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TAboutBox> FUi;
    bool FFontSet = false;
};
