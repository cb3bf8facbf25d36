#include "TConfirmation.h"

#include "Placement.h"

#include <QCoreApplication>
#include <QPushButton>

TConfirmation::TConfirmation(const QString &question, QWidget *parent)
    : QMessageBox(QMessageBox::NoIcon, QStringLiteral("Bestätigen"), question, NoButton, parent)
{
    // One role for all three keeps their order on every desktop's button layout.
    Yes = addButton(QCoreApplication::translate("QPlatformTheme", "&Yes"), ActionRole);
    No = addButton(QCoreApplication::translate("QPlatformTheme", "&No"), ActionRole);
    Cancel = addButton(QCoreApplication::translate("QPlatformTheme", "Cancel"), ActionRole);
    setDefaultButton(Yes);
    setEscapeButton(Cancel);
}

void TConfirmation::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event); // sizes the box
    CentreOnScreen(*this, parentWidget()->screen());
}
