#include "FileDialogSeen.h"
#include "MainFormFixture.h"

#include <QAction>
#include <QMenu>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListView>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>

namespace {

const QStringList Plus13{".....", "..#..", ".###.", "..#..", "....."};
const QStringList AllOff(5, QStringLiteral("....."));

// Chooses a menu entry as a user does from the keyboard: Alt and the menu's
// access key, then the entry's.
void ChooseFromMenu(TFormFixture &f, Qt::Key menuKey, Qt::Key entryKey)
{
    f.Key(menuKey, Qt::AltModifier);
    QWidget *popup = QApplication::activePopupWidget();
    QVERIFY2(popup, "the menu did not open");
    QTest::keyClick(popup, entryKey);
}

// The buttons of a box as they stand, left to right.
QStringList ButtonsLeftToRight(const QMessageBox *box)
{
    auto buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(),
              [](const QAbstractButton *a, const QAbstractButton *b) { return a->x() < b->x(); });
    QStringList texts;
    for (const QAbstractButton *button : buttons)
        texts.append(button->text());
    return texts;
}

QAbstractButton *ButtonNamed(const QMessageBox *box, const QString &text)
{
    const auto buttons = box->buttons();
    for (QAbstractButton *button : buttons)
        if (button->text() == text)
            return button;
    return nullptr;
}

// Types a name into an open file dialog and accepts it, as a user does: into
// the folder first, then the bare name, since a typed path brings up the
// completer. A dialog that cannot be driven is closed, so that the test
// fails rather than waits for ever.
void TypeFileName(QWidget *modal, const QString &path)
{
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (!dialog || !edit || !buttons) {
        modal->close();
        QFAIL("not a file dialog");
    }
    const QFileInfo target(path);
    dialog->setDirectory(target.absolutePath());
    edit->clear();
    QTest::keyClicks(edit, target.fileName());
    // A user closes the completer's list before taking the button, whose
    // click the open list would swallow.
    if (QWidget *completions = QApplication::activePopupWidget())
        QTest::keyClick(completions, Qt::Key_Escape);
    QAbstractButton *accept = buttons->button(QDialogButtonBox::Save);
    if (!accept)
        accept = buttons->button(QDialogButtonBox::Open);
    // The dialog looks at the typed name in the background before it takes it.
    if (!accept || !QTest::qWaitFor([&] { return accept->isEnabled(); }, 5000)) {
        dialog->reject();
        QFAIL("the file dialog did not take the name");
    }
    accept->click();
}

// The file a file dialog offers when it opens, as its folder and name show it.
QString OfferedFile(QWidget *modal)
{
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    const auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    return dialog && edit ? dialog->directory().filePath(edit->text()) : QString();
}

// The names a file dialog lists in its folder, once it has read the folder
// and they include the one awaited.
QStringList ListedNames(QWidget *modal, const QString &awaited)
{
    auto *view = modal->findChild<QListView *>(QStringLiteral("listView"));
    if (!view)
        return {};
    auto names = [view] {
        QStringList listed;
        const QAbstractItemModel *model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            listed.append(model->index(row, 0, view->rootIndex()).data().toString());
        return listed;
    };
    // A timeout shows in the caller's comparison of the names.
    [[maybe_unused]] const bool seen = QTest::qWaitFor([&] { return names().contains(awaited); }, 3000);
    return names();
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menuReadsAsDesigned();
    void shortcuts_data();
    void shortcuts();
    void commands_data();
    void commands();
    void confirmationLooksAsDesigned();
    void saveAndLoadThroughTheDialogs();
    void returnWithCompletionsOpenLeavesNoListBehind();
    void allFilesShowsEveryFile();
    void fileDialogsReadGermanAndCutNothing_data();
    void fileDialogsReadGermanAndCutNothing();
    void failuresAreShownAndChangeNothing_data();
    void failuresAreShownAndChangeNothing();
    void fileChangedBeforeTheReplaceAnswerIsKept();
    void aboutBox();
};

void TestMenu::initTestCase()
{
    InitApplication();
}

void TestMenu::menuReadsAsDesigned()
{
    TFormFixture f;
    QVERIFY(f.Show());
    auto *bar = f.Form.findChild<QMenuBar *>(QStringLiteral("MainMenu1"));
    QVERIFY(bar);
    QStringList seen;
    const auto menus = bar->actions();
    for (const QAction *menuEntry : menus) {
        seen.append(menuEntry->text());
        const auto entries = menuEntry->menu()->actions();
        for (const QAction *entry : entries) {
            QString line = entry->isSeparator() ? QStringLiteral("-") : entry->text();
            if (!entry->shortcut().isEmpty())
                line += QLatin1Char('\t') + entry->shortcut().toString(QKeySequence::NativeText);
            if (entry->isCheckable())
                line += QStringLiteral(" [check]");
            seen.append(QStringLiteral("  ") + line);
        }
    }
    QCOMPARE(seen, (QStringList{
                       "&Game",
                       "  &New random game\tR",
                       "  &Clear grid\tEntf",
                       "  -",
                       "  &Load grid...\tStrg+O",
                       "  &Save grid...\tStrg+S",
                       "  -",
                       "  &Design mode [check]",
                       "  -",
                       "  &Exit\tEsc",
                       "&Help",
                       "  &About",
                   }));
}

// Starting from a game of one move (a plus around cell 13), each key either
// runs its command or does nothing at all.
void TestMenu::shortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("effect");
    QTest::addColumn<bool>("onCell"); // the keyboard's focus on a cell

    QTest::newRow("R") << int(Qt::Key_R) << int(Qt::NoModifier) << "new game" << false;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << "clear" << false;
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << "OpenDialog1" << false;
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << "SaveDialog1" << false;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "exit" << false;
    QTest::newRow("Shift+R") << int(Qt::Key_R) << int(Qt::ShiftModifier) << "nothing" << false;
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier) << "nothing" << false;
    QTest::newRow("Alt+R") << int(Qt::Key_R) << int(Qt::AltModifier) << "nothing" << false;
    QTest::newRow("Ctrl+Shift+S") << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::ShiftModifier) << "nothing" << false;
    QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << "nothing" << false;
    QTest::newRow("Ctrl+Esc") << int(Qt::Key_Escape) << int(Qt::ControlModifier) << "nothing" << false;
    QTest::newRow("O alone") << int(Qt::Key_O) << int(Qt::NoModifier) << "nothing" << false;
    QTest::newRow("R, focus on a cell") << int(Qt::Key_R) << int(Qt::NoModifier) << "new game" << true;
    QTest::newRow("Delete, focus on a cell") << int(Qt::Key_Delete) << int(Qt::NoModifier) << "clear" << true;
    QTest::newRow("Ctrl+O, focus on a cell") << int(Qt::Key_O) << int(Qt::ControlModifier) << "OpenDialog1" << true;
    QTest::newRow("Ctrl+S, focus on a cell") << int(Qt::Key_S) << int(Qt::ControlModifier) << "SaveDialog1" << true;
    QTest::newRow("Esc, focus on a cell") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "exit" << true;
    QTest::newRow("Shift+R, focus on a cell") << int(Qt::Key_R) << int(Qt::ShiftModifier) << "nothing" << true;
    QTest::newRow("Ctrl+Space, focus on a cell") << int(Qt::Key_Space) << int(Qt::ControlModifier) << "nothing" << true;
    QTest::newRow("Space, no focus on a cell") << int(Qt::Key_Space) << int(Qt::NoModifier) << "nothing" << false;
    QTest::newRow("Return, no focus on a cell") << int(Qt::Key_Return) << int(Qt::NoModifier) << "nothing" << false;
}

void TestMenu::shortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    QFETCH(bool, onCell);
    TFormFixture f;
    QVERIFY(f.Show());
    f.ClickCell(13);
    QCOMPARE(f.SeenGrid(), Plus13);
    if (onCell) {
        f.Key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.Panel(1));
    }
    // One press of the scramble, on cell 8.
    f.Random.Draws = {1, 1, 2};
    QString modalSeen;
    f.OnNextModal([&](QWidget *modal) {
        modalSeen = modal->objectName();
        qobject_cast<QDialog *>(modal)->reject();
    });

    f.Key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (effect == QLatin1String("exit")) {
        QVERIFY(!f.Form.isVisible());
        return;
    }
    QVERIFY(f.Form.isVisible());
    if (effect == QLatin1String("new game")) {
        QCOMPARE(f.SeenGrid(), (QStringList{"..#..", ".#.#.", ".#.#.", "..#..", "....."}));
        QVERIFY(!f.Label(1)->isVisible());
    } else if (effect == QLatin1String("clear")) {
        QCOMPARE(f.SeenGrid(), AllOff);
        QVERIFY(!f.Label(1)->isVisible());
    } else if (effect == QLatin1String("nothing")) {
        QCOMPARE(f.SeenGrid(), Plus13);
        QVERIFY(f.Label(1)->isVisible());
        QVERIFY(modalSeen.isEmpty());
    } else {
        QCOMPARE(modalSeen, effect);
        QCOMPARE(f.SeenGrid(), Plus13);
        // A cancelled load still sets the counters back; a cancelled save changes nothing.
        QCOMPARE(f.Label(1)->isVisible(), effect == QLatin1String("SaveDialog1"));
    }
}

// The state table of the commands, chosen from the menu by keyboard. Every
// row starts from a plus around cell 13; in the rows that start in design
// mode cell 1 is then added by a design-mode click.
void TestMenu::commands_data()
{
    QTest::addColumn<char>("entryKey"); // in the Game menu
    QTest::addColumn<bool>("designBefore");
    QTest::addColumn<QString>("answer"); // to the confirmation, if one comes
    QTest::addColumn<bool>("designAfter");
    QTest::addColumn<QString>("grid");

    QTest::newRow("design mode on, Yes") << 'D' << false << "&Ja" << true << "cleared";
    QTest::newRow("design mode on, Enter") << 'D' << false << "Enter" << true << "cleared";
    QTest::newRow("design mode on, No") << 'D' << false << "&Nein" << true << "kept";
    QTest::newRow("design mode on, Cancel") << 'D' << false << "Abbrechen" << true << "kept";
    QTest::newRow("design mode on, Esc") << 'D' << false << "Esc" << true << "kept";
    QTest::newRow("design mode on, close button") << 'D' << false << "close" << true << "kept";
    QTest::newRow("design mode off, no question") << 'D' << true << "" << false << "kept";
    QTest::newRow("clear grid outside design mode") << 'C' << false << "" << false << "cleared";
    QTest::newRow("clear grid in design mode") << 'C' << true << "" << true << "cleared";
    QTest::newRow("new random game in design mode") << 'N' << true << "" << false << "scrambled";
}

void TestMenu::commands()
{
    QFETCH(char, entryKey);
    QFETCH(bool, designBefore);
    QFETCH(QString, answer);
    QFETCH(bool, designAfter);
    QFETCH(QString, grid);

    TFormFixture f;
    QVERIFY(f.Show());
    auto *designMode = f.Form.findChild<QAction *>(QStringLiteral("Designmode1"));
    f.ClickCell(13);
    QStringList before = Plus13;
    if (designBefore) {
        f.OnNextModal([](QWidget *modal) { ButtonNamed(qobject_cast<QMessageBox *>(modal), "&Nein")->click(); });
        ChooseFromMenu(f, Qt::Key_G, Qt::Key_D);
        f.ClickCell(1);
        before[0] = QStringLiteral("#....");
    } else {
        QVERIFY(f.Label(1)->isVisible());
    }
    QCOMPARE(designMode->isChecked(), designBefore);
    QCOMPARE(f.SeenGrid(), before);

    bool asked = false;
    bool checkedWhileAsked = false;
    f.OnNextModal([&](QWidget *modal) {
        asked = true;
        checkedWhileAsked = designMode->isChecked();
        auto *box = qobject_cast<QMessageBox *>(modal);
        // The main window's keys are dead meanwhile: none of these may act.
        for (Qt::Key key : {Qt::Key_R, Qt::Key_Delete, Qt::Key_Escape})
            f.Key(key);
        if (answer == QLatin1String("Esc"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (answer == QLatin1String("Enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (answer == QLatin1String("close"))
            box->close();
        else
            ButtonNamed(box, answer)->click();
    });
    // A plus around cell 1, drawn in one press.
    f.Random.Draws = {1, 0, 0};
    ChooseFromMenu(f, Qt::Key_G, Qt::Key(entryKey));

    QCOMPARE(asked, !answer.isEmpty());
    // The question comes with the check mark already on.
    QCOMPARE(checkedWhileAsked, asked);
    QVERIFY(f.Form.isVisible());
    QCOMPARE(designMode->isChecked(), designAfter);
    QVERIFY(!f.Label(1)->isVisible());
    if (grid == QLatin1String("cleared"))
        QCOMPARE(f.SeenGrid(), AllOff);
    else if (grid == QLatin1String("kept"))
        QCOMPARE(f.SeenGrid(), before);
    else
        QCOMPARE(f.SeenGrid(), (QStringList{".#...", "#.#..", ".###.", "..#..", "....."}));
}

void TestMenu::confirmationLooksAsDesigned()
{
    TFormFixture f;
    QVERIFY(f.Show());
    QString title, text;
    QStringList buttons;
    QString focused, defaultButton;
    bool centred = false;
    QMessageBox::Icon icon = QMessageBox::Information;
    f.OnNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = ButtonsLeftToRight(box);
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        const QRect area = f.Form.screen()->availableGeometry();
        centred = qAbs(box->frameGeometry().center().x() - area.center().x()) <= 1
                  && qAbs(box->frameGeometry().center().y() - area.center().y()) <= 1;
        box->reject();
    });
    ChooseFromMenu(f, Qt::Key_G, Qt::Key_D);
    QCOMPARE(title, QStringLiteral("Bestätigen"));
    QCOMPARE(text, QStringLiteral("Clear grid?"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, (QStringList{"&Ja", "&Nein", "Abbrechen"}));
    QCOMPARE(defaultButton, QStringLiteral("&Ja"));
    QVERIFY(centred);
}

void TestMenu::saveAndLoadThroughTheDialogs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TFormFixture f;
    QVERIFY(f.Show());
    f.ClickCell(1);

    // A name without extension gets ".sav".
    f.OnNextModal([&](QWidget *modal) { TypeFileName(modal, dir.filePath("grid")); });
    f.Key(Qt::Key_S, Qt::ControlModifier);
    const QByteArray saved = ReadAll(dir.filePath("grid.sav"));
    QCOMPARE(saved.size(), 185);
    QVERIFY(saved.startsWith("[Grid]\r\n0,0=1\r\n0,1=1\r\n0,2=0\r\n0,3=0\r\n0,4=0\r\n1,0=1\r\n1,1=0\r\n"));
    QVERIFY(f.Label(1)->isVisible()); // a save leaves the counters alone

    // Saving again offers the same file and asks before replacing it.
    QVERIFY(f.Reactivate());
    f.ClickCell(25);
    QString offered;
    f.OnNextModal([&](QWidget *modal) {
        offered = OfferedFile(modal);
        f.AnswerNextBox({}, [](QMessageBox *question) { ButtonNamed(question, "&Ja")->click(); });
        TypeFileName(modal, dir.filePath("grid.sav"));
    });
    f.Key(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(offered, dir.filePath("grid.sav"));
    QCOMPARE(ReadAll(dir.filePath("grid.sav")).mid(8 + 7 * 24, 7), QByteArray("4,4=1\r\n"));

    // Loading brings the saved cells back and leaves the game idle.
    QVERIFY(f.Reactivate());
    f.Key(Qt::Key_Delete);
    f.ClickCell(13);
    QVERIFY(f.Label(1)->isVisible());
    f.OnNextModal([&](QWidget *modal) { TypeFileName(modal, dir.filePath("grid.sav")); });
    f.Key(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.SeenGrid(), (QStringList{"##...", "#....", ".....", "....#", "...##"}));
    QVERIFY(!f.Label(1)->isVisible());

    // The open dialog offers its last file; cancelling it still resets the counters.
    QVERIFY(f.Reactivate());
    f.ClickCell(7); // not 13 again, which would make a double-click
    offered.clear();
    f.OnNextModal([&](QWidget *modal) {
        offered = OfferedFile(modal);
        qobject_cast<QDialog *>(modal)->reject();
    });
    f.Key(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(offered, dir.filePath("grid.sav"));
    QVERIFY(!f.Label(1)->isVisible());
    QCOMPARE(f.SeenGrid(), (QStringList{"#....", ".##..", ".#...", "....#", "...##"}));
}

// A name typed and taken with Return while its completions show, as keyboard
// users do: the list goes with the dialog, and the next key plays the game.
void TestMenu::returnWithCompletionsOpenLeavesNoListBehind()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("grid.sav"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Grid]\r\n4,4=1\r\n");
    file.close();
    TFormFixture f;
    QVERIFY(f.Show());
    f.Key(Qt::Key_Tab);

    bool listShown = false;
    f.OnNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!dialog || !edit) {
            modal->close();
            return;
        }
        dialog->setDirectory(dir.path());
        ListedNames(modal, QStringLiteral("grid.sav")); // completions come from the folder read
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("grid.sav"));
        listShown = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
        QTest::keyClick(listShown ? QApplication::activePopupWidget() : edit, Qt::Key_Return);
    });
    f.Key(Qt::Key_O, Qt::ControlModifier);
    QVERIFY2(listShown, "the typed name brought up no completions");
    QCOMPARE(f.SeenGrid(), (QStringList{".....", ".....", ".....", ".....", "....#"}));
    QCOMPARE(QApplication::activePopupWidget(), nullptr);

    f.Key(Qt::Key_Space);
    QCOMPARE(f.SeenGrid(), (QStringList{"##...", "#....", ".....", ".....", "....#"}));
}

// "*.*" would hide a file without a dot; "All files" must not. The dialog
// keeps the file type chosen for the next time.
void TestMenu::allFilesShowsEveryFile()
{
    QTemporaryDir dir;
    for (const char *name : {"grid.sav", "notes"}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TFormFixture f;
    QVERIFY(f.Show());
    QStringList asSaveGames, asAllFiles, reopened;
    QString typeOnReopening;
    f.OnNextModal([&](QWidget *modal) {
        qobject_cast<QFileDialog *>(modal)->setDirectory(dir.path());
        asSaveGames = ListedNames(modal, "grid.sav");
        auto *types = modal->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        if (types)
            QTest::keyClick(types, Qt::Key_Down);
        asAllFiles = ListedNames(modal, "notes");
        qobject_cast<QDialog *>(modal)->reject();
    });
    f.Key(Qt::Key_O, Qt::ControlModifier);
    QVERIFY(f.Reactivate());
    f.OnNextModal([&](QWidget *modal) {
        typeOnReopening = qobject_cast<QFileDialog *>(modal)->selectedNameFilter();
        reopened = ListedNames(modal, "notes");
        qobject_cast<QDialog *>(modal)->reject();
    });
    f.Key(Qt::Key_O, Qt::ControlModifier);

    QCOMPARE(asSaveGames, QStringList{"grid.sav"});
    QCOMPARE(asAllFiles, (QStringList{"grid.sav", "notes"}));
    QCOMPARE(typeOnReopening, QStringLiteral("All files (*.*)"));
    QCOMPARE(reopened, (QStringList{"grid.sav", "notes"}));
}

void TestMenu::fileDialogsReadGermanAndCutNothing_data()
{
    AddFileDialogRows();
}

// In the detail view, over a folder whose names and types are long in German.
void TestMenu::fileDialogsReadGermanAndCutNothing()
{
    QFETCH(int, key);
    QFETCH(bool, forSaving);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Gespeicherte Spielstände vom Wochenende")));
    QFile file(dir.filePath(QStringLiteral("ein Spielstand mit einem recht langen Namen.sav")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    TFormFixture f;
    QVERIFY(f.Show());
    QStringList texts, cut;
    bool fits = false;
    f.OnNextFileDialog([&](QFileDialog *dialog) {
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(dir.path());
        ListedNames(dialog, file.fileName().section(QLatin1Char('/'), -1));
        // The sizes, types and dates come in after the names.
        [[maybe_unused]] const bool whole = QTest::qWaitFor([&] { return CutColumns(dialog).isEmpty(); }, 5000);
        cut = CutColumns(dialog);
        texts = FileDialogTexts(dialog);
        fits = FitsScreen(dialog);
        dialog->reject();
    });
    f.Key(Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(texts, ExpectedFileDialogTexts(forSaving));
    QCOMPARE(cut, QStringList());
    QVERIFY(fits);
}

// Failures that even root meets, each chosen in the real dialog: a link to
// a folder where the kernel lets nobody make a file, a named pipe, and a
// file that is not the UTF-8 its mark promises.
void TestMenu::failuresAreShownAndChangeNothing_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message"); // %1 is the full path

    QTest::newRow("save where no file can be made")
        << true << "proc.sav" << "Datei \"%1\" kann nicht erstellt werden. ";
    QTest::newRow("save over a named pipe")
        << true << "pipe.sav" << "Datei %1 kann nicht geöffnet werden. ";
    QTest::newRow("load of a named pipe")
        << false << "pipe.sav" << "Datei %1 kann nicht geöffnet werden. ";
    QTest::newRow("load of broken UTF-8")
        << false << "broken.sav" << "Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden.";
}

void TestMenu::failuresAreShownAndChangeNothing()
{
    QFETCH(bool, saving);
    QFETCH(QString, fileName);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QFile broken(dir.filePath("broken.sav"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("\xEF\xBB\xBF[Grid]\r\n0,0=\xFF\r\n");
    broken.close();
    QVERIFY(QFile::link("/proc/zorvane-test.sav", dir.filePath("proc.sav")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.sav")).constData(), 0644), 0);
    const QString path = dir.filePath(fileName);

    TFormFixture f;
    QVERIFY(f.Show());
    f.ClickCell(13);
    std::shared_ptr<TBoxSeen> seen;
    f.OnNextModal([&](QWidget *modal) {
        // Saving over the pipe asks first; the error box comes after it.
        if (saving && fileName == QLatin1String("pipe.sav")) {
            f.OnNextModal([&](QWidget *question) {
                seen = f.AnswerNextBox();
                ButtonNamed(qobject_cast<QMessageBox *>(question), "&Ja")->click();
            });
        } else {
            seen = f.AnswerNextBox();
        }
        TypeFileName(modal, path);
    });
    f.Key(saving ? Qt::Key_S : Qt::Key_O, Qt::ControlModifier);

    QVERIFY(seen && seen->Closed);
    QCOMPARE(seen->Title, QStringLiteral("Zorvane"));
    QCOMPARE(seen->Icon, QMessageBox::Critical);
    QCOMPARE(seen->Buttons, QStringList{"OK"});
    const QString expected = message.contains("%1") ? message.arg(path) : message;
    QVERIFY2(seen->Text.startsWith(expected), qPrintable(seen->Text));
    QVERIFY(seen->Text.endsWith(QLatin1Char('.')));
    QVERIFY(!seen->Text.endsWith(QStringLiteral("..")));
    // The game goes on as it was: a failed load does not reset the counters.
    QCOMPARE(f.SeenGrid(), Plus13);
    QCOMPARE(f.Label(1)->text(), QStringLiteral("1 moves"));
    QVERIFY(f.Label(1)->isVisible());
    QVERIFY(!QFileInfo::exists("/proc/zorvane-test.sav"));
}

// Regression: a file that another window saved while the replace question
// was open was replaced by the "Ja" that followed, and both were told OK.
void TestMenu::fileChangedBeforeTheReplaceAnswerIsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.sav");
    const QByteArray old = "[Other]\r\nk=v\r\n";
    const QByteArray theirs = old + "[Grid]\r\n2,2=1\r\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    file.close();
    TFormFixture f;
    QVERIFY(f.Show());
    f.ClickCell(1);
    std::shared_ptr<TBoxSeen> seen;
    f.OnNextModal([&](QWidget *dialog) {
        f.OnNextModal([&](QWidget *modal) {
            auto *question = qobject_cast<QMessageBox *>(modal);
            if (!question) {
                modal->close();
                return;
            }
            QFile other(path); // the other window's save
            if (other.open(QIODevice::WriteOnly))
                other.write(theirs);
            other.close();
            seen = f.AnswerNextBox();
            ButtonNamed(question, "&Ja")->click();
        });
        TypeFileName(dialog, path);
    });
    f.Key(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(seen && seen->Closed);
    QCOMPARE(seen->Icon, QMessageBox::Critical);
    QCOMPARE(seen->Text,
             QString("Datei \"%1\" kann nicht erstellt werden. Changed by another program since the question whether to replace it.")
                 .arg(path));
    QCOMPARE(ReadAll(path), theirs);
}

void TestMenu::aboutBox()
{
    TFormFixture f;
    QVERIFY(f.Show());
    f.ClickCell(13);
    TAboutBox &box = f.AboutBox;

    QPoint firstPlace;
    QPoint centre;
    QStringList texts;
    f.OnNextModal([&](QWidget *modal) {
        QCOMPARE(modal, &box);
        firstPlace = box.pos();
        centre = box.frameGeometry().center();
        for (const char *name : {"ProductName", "Version", "Copyright", "Comments"})
            texts.append(box.findChild<QLabel *>(name)->text());
        // Keys for the main window do nothing while the box is open.
        f.Key(Qt::Key_R);
        f.Key(Qt::Key_Delete);
        QVERIFY(box.isVisible());
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    ChooseFromMenu(f, Qt::Key_H, Qt::Key_A);
    QVERIFY(!box.isVisible());
    QVERIFY(f.Form.isVisible());
    QCOMPARE(f.SeenGrid(), Plus13);

    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), QSize(298, 217));
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(texts.mid(0, 2), (QStringList{"Zorvane", "Version 1.0"}));
    const QRect area = f.Form.screen()->availableGeometry();
    // Placed before its frame exists, so off by at most the frame's width.
    QVERIFY(qAbs(centre.x() - area.center().x()) <= 3 && qAbs(centre.y() - area.center().y()) <= 3);
    // The credit line wraps into two lines within 117 pixels.
    auto *comments = box.findChild<QLabel *>("Comments");
    QCOMPARE(comments->width(), 117);
    const int lineHeight = comments->fontMetrics().lineSpacing();
    QVERIFY(comments->height() > lineHeight && comments->height() <= 2 * lineHeight + 2);
    QVERIFY(comments->fontMetrics().horizontalAdvance(texts.at(3)) > 117);

    // Moved by the user, it opens where it was left; Enter closes it.
    box.move(firstPlace + QPoint(40, 30));
    QPoint secondPlace;
    f.OnNextModal([&](QWidget *) {
        secondPlace = box.pos();
        QCOMPARE(QApplication::focusWidget(), box.findChild<QWidget *>("OKButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    ChooseFromMenu(f, Qt::Key_H, Qt::Key_A);
    QVERIFY(!box.isVisible());
    QCOMPARE(secondPlace, firstPlace + QPoint(40, 30));
}

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
