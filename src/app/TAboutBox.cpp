#include "TAboutBox.h"

#include "Resources.h"
#include "TFixedFrame.h"
#include "TSharpPicture.h"
#include "ui_TAboutBox.h"

#include <QKeyEvent>

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
    , FUi(std::make_unique<Ui::TAboutBox>())
{
    FUi->setupUi(this);
    new TFixedFrame(*this, TFixedFrame::TKind::Dialog);
    setFixedSize(size());
    new TSharpPicture(FUi->ProgramIcon, QStringLiteral(":/program.bmp"), QStringLiteral(":/program@2x.bmp"));

    // A screen reader reads a dialog's loose texts only from three words up;
    // the name carries the two short ones.
    setAccessibleName(QStringLiteral("%1 %2, %3").arg(windowTitle(), FUi->ProductName->text(), FUi->Version->text()));

    FUi->OKButton->setAutoDefault(true);
    FUi->OKButton->setFocus();
    connect(FUi->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showEvent(QShowEvent *event)
{
    // The font is set at the first showing, not at start-up, which the box
    // is not part of.
    if (!FFontSet) {
        RegisterBundledFonts();
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPixelSize(11);
        setFont(font);
        // Labels take the size of their text; the credit line keeps its width and wraps.
        for (QLabel *label : {FUi->ProductName, FUi->Version, FUi->Copyright})
            label->adjustSize();
        FUi->Comments->setFixedHeight(FUi->Comments->heightForWidth(FUi->Comments->width()));
        FFontSet = true;
    }
    QDialog::showEvent(event);
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // Esc acts as a click on OK, so it closes with OK rather than Cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
