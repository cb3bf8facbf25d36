#include "TFileDialog.h"

#include "Dialogs.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

TFileDialog::TFileDialog(TPurpose purpose, QWidget &owner)
    : QFileDialog(&owner)
    , FOwner(owner)
{
    const bool forSaving = purpose == TPurpose::Save;
    setObjectName(forSaving ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
    setNameFilters({QStringLiteral("Save game (*.sav)"), QStringLiteral("All files (*.*)")});
    setDefaultSuffix(QStringLiteral("sav"));
    setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    SpeakStockTexts(*this);
    connect(this, &QFileDialog::filterSelected, this, &TFileDialog::ShowEveryFileForAllFiles);
    LayOut();
}

QString TFileDialog::Execute()
{
    if (!FFileName.isEmpty()) {
        const QFileInfo last(FFileName);
        setDirectory(last.absolutePath());
        selectFile(last.fileName());
    }
    ShowEveryFileForAllFiles();
    if (ExecModal(*this, FOwner) != QDialog::Accepted || selectedFiles().isEmpty())
        return {};
    FFileName = selectedFiles().constFirst();
    return FFileName;
}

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

// Qt reads "*.*" as a glob that wants a dot; "All files" must show every file.
void TFileDialog::ShowEveryFileForAllFiles()
{
    auto *model = findChild<QFileSystemModel *>();
    if (model && selectedNameFilter() == nameFilters().value(1))
        model->setNameFilters({QStringLiteral("*")});
}

// The detail columns take the width their texts need, German headers and
// dates included, and the names the rest; the dialog keeps to the screen.
void TFileDialog::LayOut()
{
    if (auto *view = findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        header->setMinimumSectionSize(header->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    }
    const QRect area = FOwner.screen()->availableGeometry();
    const QSize size = sizeHint().expandedTo(QSize(area.width() * 3 / 4, area.height() * 3 / 4));
    resize(size.boundedTo(area.size() * 9 / 10));
    // The places, the home folder's name among them, shown whole too.
    auto *sidebar = findChild<QListView *>(QStringLiteral("sidebar"));
    auto *splitter = findChild<QSplitter *>(QStringLiteral("splitter"));
    if (sidebar && splitter && splitter->count() == 2) {
        const int places = std::min(static_cast<QAbstractItemView *>(sidebar)->sizeHintForColumn(0) + 2 * sidebar->frameWidth(),
                                    width() / 3);
        splitter->setSizes({places, width() - places});
    }
}
