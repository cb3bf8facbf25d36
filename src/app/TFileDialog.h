#pragma once

#include "TFileStore.h"

#include <QFileDialog>

#include <optional>

// Qt's file dialog, which in saving mode notes the chosen file as it was
// when the dialog asked whether to replace it, so that the save can refuse
// one that another program changed before the answer.
class TFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    using QFileDialog::QFileDialog;

    // The file the last accepted choice asked about; nothing where it asked
    // no question.
    std::optional<TFileSeen> ReplaceAskedAbout() const { return FAskedAbout; }

public slots:
    void accept() override;

private:
    std::optional<TFileSeen> FAskedAbout;
};
