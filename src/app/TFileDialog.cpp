#include "TFileDialog.h"

// Qt asks its replace question inside accept(): the file is looked at just
// before, so that what the player answers about is what the save compares.
void TFileDialog::accept()
{
    FAskedAbout.reset();
    const QStringList files = selectedFiles();
    if (acceptMode() == AcceptSave && !testOption(DontConfirmOverwrite) && files.size() == 1)
        FAskedAbout = TFileStore::Look(files.constFirst());
    QFileDialog::accept();
}
