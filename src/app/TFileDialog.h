#pragma once

#include <QFileDialog>

// The dialog of Load grid... or Save grid...: the game's two file types,
// "All files" showing every file, the detail columns wide enough for their
// German texts, and the last choice offered again.
class TFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    enum class TPurpose { Open, Save };

    TFileDialog(TPurpose purpose, QWidget &owner);

    // Shows the dialog modally over its owner; the name chosen, or an empty
    // string when cancelled.
    QString Execute();

private:
    void ShowEveryFileForAllFiles();
    void LayOut();

    QWidget &FOwner;
    QString FFileName;
};
