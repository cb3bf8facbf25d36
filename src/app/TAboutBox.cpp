#include "TAboutBox.h"

#include "ui_TAboutBox.h"

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
    , FUi(std::make_unique<Ui::TAboutBox>())
{
    FUi->setupUi(this);
}

TAboutBox::~TAboutBox() = default;
