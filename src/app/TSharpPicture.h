#pragma once

#include <QObject>
#include <QString>

class QLabel;

// Keeps a picture label drawn from the rendition that suits its screen: the
// 96-dpi bitmap at a device pixel ratio of 1, the double-size one above 1,
// either filling the label's unchanged logical size. Nothing is loaded until
// the label is first shown, and the sharp rendition never at a ratio of 1;
// a move to a screen of another ratio swaps them.
class TSharpPicture : public QObject
{
    Q_OBJECT

public:
    // Owned by the label.
    TSharpPicture(QLabel *label, const QString &picture, const QString &doubleSize);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Choose();

    QLabel *FLabel;
    QString FPicture;
    QString FDoubleSize;
    bool FLoaded = false;
    bool FSharp = false;
};
