#pragma once

#include <QMessageBox>

class QPushButton;

// The toolkit's confirmation: no icon, Yes / No / Cancel left to right, Yes
// the default, Esc and the close button answering Cancel, and centred on the
// screen of the window that asks.
class TConfirmation : public QMessageBox
{
    Q_OBJECT

public:
    TConfirmation(const QString &question, QWidget *parent);

    QPushButton *Yes;
    QPushButton *No;
    QPushButton *Cancel;

protected:
    void showEvent(QShowEvent *event) override;
};
