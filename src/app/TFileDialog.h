#pragma once

#include "TFileStore.h"

#include <QFileDialog>

#include <optional>

// The dialog of Load grid... or Save grid...: the game's two file types,
// "All files" showing every file, the detail columns wide enough for their
// German texts, and the last choice offered again. In saving mode it notes
// the chosen file as it was when it asked whether to replace it, so that the
// save can refuse one that another program changed before the answer.
class TFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    enum class TPurpose { Open, Save };

    TFileDialog(TPurpose purpose, QWidget &owner);

    // Shows the dialog modally over its owner; the name chosen, or an empty
    // string when cancelled.
    QString Execute();

    // The file the last accepted choice asked about; nothing where it asked
    // no question.
    std::optional<TFileSeen> ReplaceAskedAbout() const { return FAskedAbout; }

public slots:
    void accept() override;

private:
    void ShowEveryFileForAllFiles();
    void LayOut();

    QWidget &FOwner;
    QString FFileName;
    std::optional<TFileSeen> FAskedAbout;
};
