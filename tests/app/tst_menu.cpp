#include "MainFormFixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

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

    QTest::newRow("R") << int(Qt::Key_R) << int(Qt::NoModifier) << "new game";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << "clear";
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << "OpenDialog1";
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << "SaveDialog1";
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "exit";
    QTest::newRow("Shift+R") << int(Qt::Key_R) << int(Qt::ShiftModifier) << "nothing";
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier) << "nothing";
    QTest::newRow("Alt+R") << int(Qt::Key_R) << int(Qt::AltModifier) << "nothing";
    QTest::newRow("Ctrl+Shift+S") << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::ShiftModifier) << "nothing";
    QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << "nothing";
    QTest::newRow("Ctrl+Esc") << int(Qt::Key_Escape) << int(Qt::ControlModifier) << "nothing";
    QTest::newRow("O alone") << int(Qt::Key_O) << int(Qt::NoModifier) << "nothing";
}

void TestMenu::shortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    TFormFixture f;
    QVERIFY(f.Show());
    f.ClickCell(13);
    QCOMPARE(f.SeenGrid(), Plus13);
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
    f.OnNextModal([&](QWidget *modal) {
        asked = true;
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
