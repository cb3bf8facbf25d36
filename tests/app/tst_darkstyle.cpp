#include "MainFormFixture.h"
#include "TDarkStyle.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <memory>

namespace {

// What a theme of the kind some desktops have hands out.
enum class TTheme { Light, LightPerClass, DarkOfItsOwn };

// KDE's dark colour scheme, as its theme gives it.
QPalette KdeDarkPalette()
{
    QPalette palette(QColor(252, 252, 252), QColor(32, 35, 38), QColor(64, 70, 76), QColor(15, 16, 18),
                     QColor(43, 47, 51), QColor(252, 252, 252), QColor(27, 30, 32));
    palette.setColor(QPalette::Button, QColor(49, 54, 59));
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    return palette;
}

// The GTK theme's palettes for single classes, which are its light colours.
const QColor GtkWindow(250, 249, 248);
const char *const GtkClasses[] = {"QMenu", "QMenuBar", "QAbstractButton", "QLabel"};

void SetUpTheme(TTheme theme)
{
    switch (theme) {
    case TTheme::Light:
        break;
    case TTheme::LightPerClass:
        for (const char *name : GtkClasses)
            QApplication::setPalette(QPalette(GtkWindow), name);
        break;
    case TTheme::DarkOfItsOwn:
        QApplication::setPalette(KdeDarkPalette());
        break;
    }
}

// Back to the platform's own palettes, none per class: setting the
// application's palette drops those.
void ResetTheme()
{
    QApplication::setPalette(QPalette(Qt::red));
    QApplication::setPalette(QPalette());
}

int Lightness(QRgb pixel)
{
    return QColor(pixel).lightness();
}

// How far the check box of a menu entry stands out from the menu: the
// largest difference in lightness between the entry's background and any
// pixel left of its text, where the box alone is drawn.
int CheckBoxContrast(QMenu &menu, QAction *entry)
{
    const QImage image = menu.grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const QRect item = menu.actionGeometry(entry);
    const int background = Lightness(image.pixel((QPointF(item.right() - 2, item.center().y()) * scale).toPoint()));
    int contrast = 0;
    for (int y = item.top(); y <= item.bottom(); ++y)
        for (int x = item.left(); x < item.left() + item.height(); ++x)
            contrast = qMax(contrast, qAbs(Lightness(image.pixel((QPointF(x, y) * scale).toPoint())) - background));
    return contrast;
}

// The colour a player sees in a widget's corner, inside any frame.
QRgb SeenBackground(QWidget *widget, QPoint at = QPoint(3, 3))
{
    const QImage image = widget->grab().toImage();
    return image.pixel((QPointF(at) * image.devicePixelRatio()).toPoint());
}

} // namespace

class TestDarkStyle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void followsTheDesktopWholeOrNotAtAll_data();
    void followsTheDesktopWholeOrNotAtAll();
    void givesTheThemeItsColoursBack();
    void themeChangeDecidedWhole_data();
    void themeChangeDecidedWhole();
    void iconThemeForDarkColours_data();
    void iconThemeForDarkColours();
    void windowKeepsItsOwnColours_data();
    void windowKeepsItsOwnColours();
    void menuCheckBoxShows_data();
    void menuCheckBoxShows();
    void lightMenuDrawnAsBefore();
};

void TestDarkStyle::initTestCase()
{
    InitApplication();
}

void TestDarkStyle::cleanup()
{
    ResetTheme();
}

void TestDarkStyle::followsTheDesktopWholeOrNotAtAll_data()
{
    QTest::addColumn<TTheme>("theme");
    QTest::addColumn<bool>("desktopPrefersDark");
    QTest::addColumn<bool>("darkPaletteTaken");
    QTest::addColumn<bool>("seenDark");

    QTest::newRow("light theme, desktop light") << TTheme::Light << false << false << false;
    QTest::newRow("light theme, desktop dark") << TTheme::Light << true << true << true;
    QTest::newRow("light per class, desktop light") << TTheme::LightPerClass << false << false << false;
    QTest::newRow("light per class, desktop dark") << TTheme::LightPerClass << true << true << true;
    QTest::newRow("dark of its own, desktop dark") << TTheme::DarkOfItsOwn << true << false << true;
    QTest::newRow("dark of its own, desktop says nothing") << TTheme::DarkOfItsOwn << false << false << true;
}

// The menu bar, its menus, the About box with its button and the labels
// in it, and the window itself: dark together or light together.
void TestDarkStyle::followsTheDesktopWholeOrNotAtAll()
{
    QFETCH(TTheme, theme);
    QFETCH(bool, desktopPrefersDark);
    QFETCH(bool, darkPaletteTaken);
    QFETCH(bool, seenDark);

    SetUpTheme(theme);
    TDarkStyle darkStyle;
    darkStyle.SetDesktopPrefersDark(desktopPrefersDark);
    QCOMPARE(darkStyle.DarkPaletteApplied(), darkPaletteTaken);

    TFormFixture f;
    QVERIFY(f.Show());
    auto *bar = f.Form.findChild<QMenuBar *>(QStringLiteral("MainMenu1"));
    auto *game = f.Form.findChild<QMenu *>(QStringLiteral("Game1"));
    auto *help = f.Form.findChild<QMenu *>(QStringLiteral("Help1"));
    QVERIFY(bar && game && help);
    auto *ok = f.AboutBox.findChild<QPushButton *>(QStringLiteral("OKButton"));
    auto *productName = f.AboutBox.findChild<QLabel *>(QStringLiteral("ProductName"));
    QVERIFY(ok && productName);

    const struct
    {
        const char *what;
        QWidget *widget;
        QPalette::ColorRole background;
        QPalette::ColorRole text;
    } parts[] = {
        {"the window", &f.Form, QPalette::Window, QPalette::WindowText},
        {"the menu bar", bar, QPalette::Window, QPalette::WindowText},
        {"the Game menu", game, QPalette::Window, QPalette::WindowText},
        {"the Help menu", help, QPalette::Window, QPalette::WindowText},
        {"the About box", &f.AboutBox, QPalette::Window, QPalette::WindowText},
        {"its OK button", ok, QPalette::Button, QPalette::ButtonText},
        {"its product name", productName, QPalette::Window, QPalette::WindowText},
    };
    for (const auto &part : parts) {
        const QPalette &palette = part.widget->palette();
        const bool dark = palette.color(part.background).lightness() < palette.color(part.text).lightness();
        QVERIFY2(dark == seenDark, part.what);
        // Text that reads on its background, light or dark.
        QVERIFY2(qAbs(palette.color(part.background).lightness() - palette.color(part.text).lightness()) >= 128,
                 part.what);
    }
    // As drawn: the menu bar beside its entries, and the About box's margin.
    QCOMPARE(Lightness(SeenBackground(bar, QPoint(bar->width() - 3, bar->height() / 2))) < 128, seenDark);
    QCOMPARE(Lightness(SeenBackground(&f.AboutBox)) < 128, seenDark);
}

// Back to light, the program's palettes are the theme's again, per class
// too, and the windows already shown turn light with them.
void TestDarkStyle::givesTheThemeItsColoursBack()
{
    SetUpTheme(TTheme::LightPerClass);
    const QPalette theme = QApplication::palette();
    TDarkStyle darkStyle;
    TFormFixture f;
    QVERIFY(f.Show());
    auto *bar = f.Form.findChild<QMenuBar *>(QStringLiteral("MainMenu1"));
    QVERIFY(bar);
    const QPoint besideEntries(bar->width() - 3, bar->height() / 2);
    const QRgb lightBar = SeenBackground(bar, besideEntries);

    for (int round = 0; round < 2; ++round) {
        darkStyle.SetDesktopPrefersDark(true);
        QVERIFY(TDarkStyle::IsDark(QApplication::palette()));
        QVERIFY(TDarkStyle::IsDark(QApplication::palette("QMenu")));
        QTRY_VERIFY(Lightness(SeenBackground(bar, besideEntries)) < 128);

        darkStyle.SetDesktopPrefersDark(false);
        QCOMPARE(QApplication::palette(), theme);
        for (const char *name : GtkClasses)
            QCOMPARE(QApplication::palette(name).color(QPalette::Window), GtkWindow);
        QTRY_COMPARE(SeenBackground(bar, besideEntries), lightBar);
    }
}

void TestDarkStyle::themeChangeDecidedWhole_data()
{
    QTest::addColumn<QList<bool>>("themeTurnsDark");
    QTest::addColumn<bool>("seenDark");

    QTest::newRow("theme turns dark") << QList<bool>{true} << true;
    QTest::newRow("theme turns dark, then light") << QList<bool>{true, false} << false;
    QTest::newRow("theme puts its light back") << QList<bool>{false} << true;
    QTest::newRow("theme turns light twice") << QList<bool>{false, false} << true;
}

// Regression: a theme that sets the application's palette at run time (KDE's,
// on a change of colour scheme that reached it before the portal's word or
// without it) left a light application palette under the program's dark
// menus: a light menu bar with near-white entries.
void TestDarkStyle::themeChangeDecidedWhole()
{
    QFETCH(QList<bool>, themeTurnsDark);
    QFETCH(bool, seenDark);

    const QPalette light = QApplication::palette();
    TDarkStyle darkStyle;
    darkStyle.SetDesktopPrefersDark(true);
    TFormFixture f;
    QVERIFY(f.Show());
    auto *bar = f.Form.findChild<QMenuBar *>(QStringLiteral("MainMenu1"));
    QVERIFY(bar);
    for (const bool dark : themeTurnsDark) {
        QApplication::setPalette(dark ? KdeDarkPalette() : light);
        // The program looks at the theme's palettes once Qt has finished with them.
        QCoreApplication::sendPostedEvents(&darkStyle, QEvent::MetaCall);
    }
    QTRY_COMPARE(Lightness(SeenBackground(bar, QPoint(bar->width() - 3, bar->height() / 2))) < 128, seenDark);
    for (const char *name : {"QMenuBar", "QMenu", "QLabel", "QAbstractButton"}) {
        const QPalette palette = QApplication::palette(name);
        QVERIFY2(TDarkStyle::IsDark(palette) == seenDark, name);
        QVERIFY2(qAbs(palette.color(QPalette::Window).lightness() - palette.color(QPalette::WindowText).lightness()) >= 128,
                 name);
    }
    QCOMPARE(TDarkStyle::IsDark(QApplication::palette()), seenDark);
}

void TestDarkStyle::iconThemeForDarkColours_data()
{
    QTest::addColumn<TTheme>("theme");
    QTest::addColumn<bool>("desktopPrefersDark");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("themeName");
    QTest::addColumn<QString>("seen");

    const QStringList both{QStringLiteral("breeze"), QStringLiteral("breeze-dark")};
    QTest::newRow("light") << TTheme::Light << false << both << "breeze" << "breeze";
    QTest::newRow("the program's dark") << TTheme::Light << true << both << "breeze" << "breeze-dark";
    QTest::newRow("the theme's own dark") << TTheme::DarkOfItsOwn << false << both << "breeze" << "breeze-dark";
    QTest::newRow("no dark variant installed") << TTheme::DarkOfItsOwn << false << QStringList{QStringLiteral("breeze")}
                                               << "breeze" << "breeze";
    QTest::newRow("a dark variant already") << TTheme::DarkOfItsOwn << false << both << "breeze-dark" << "breeze-dark";
    QTest::newRow("capital Dark") << TTheme::DarkOfItsOwn << false
                                  << QStringList{QStringLiteral("Papirus"), QStringLiteral("Papirus-Dark")} << "Papirus"
                                  << "Papirus-Dark";
}

// Regression: under a dark KDE colour scheme with Breeze's icons (Debian 12,
// whose Qt has no KDE theme to recolour them), the file dialog's folders and
// buttons were dark glyphs on a dark background. Back to light, the light
// icons come back.
void TestDarkStyle::iconThemeForDarkColours()
{
    QFETCH(TTheme, theme);
    QFETCH(bool, desktopPrefersDark);
    QFETCH(QStringList, installed);
    QFETCH(QString, themeName);
    QFETCH(QString, seen);

    QTemporaryDir icons;
    QVERIFY(icons.isValid());
    for (const QString &name : installed) {
        QVERIFY(QDir(icons.path()).mkpath(name));
        QFile index(icons.filePath(name + QStringLiteral("/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=" + name.toUtf8() + "\nDirectories=\n");
    }
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString before = QIcon::themeName();
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(before);
    });
    QIcon::setThemeSearchPaths({icons.path()});
    QIcon::setThemeName(themeName);

    SetUpTheme(theme);
    {
        TDarkStyle darkStyle;
        darkStyle.SetDesktopPrefersDark(desktopPrefersDark);
        QCOMPARE(QIcon::themeName(), seen);
        darkStyle.SetDesktopPrefersDark(false);
        ResetTheme();
        QCoreApplication::sendPostedEvents(&darkStyle, QEvent::MetaCall);
        QCOMPARE(QIcon::themeName(), themeName);
    }
    QCOMPARE(QIcon::themeName(), themeName);
}

void TestDarkStyle::windowKeepsItsOwnColours_data()
{
    QTest::addColumn<TTheme>("theme");
    QTest::addColumn<bool>("desktopPrefersDark");

    QTest::newRow("the program's dark") << TTheme::Light << true;
    QTest::newRow("the theme's own dark") << TTheme::DarkOfItsOwn << false;
}

// The picture, the cells with their bevel and the white status texts are
// the same in dark as in light.
void TestDarkStyle::windowKeepsItsOwnColours()
{
    QFETCH(TTheme, theme);
    QFETCH(bool, desktopPrefersDark);

    TFormFixture light;
    QVERIFY(light.Show());
    light.ClickCell(13);
    QTRY_VERIFY(light.Label(1)->isVisible());
    const QImage lightImage = light.ClientImage();

    SetUpTheme(theme);
    TDarkStyle darkStyle;
    darkStyle.SetDesktopPrefersDark(desktopPrefersDark);
    QVERIFY(TDarkStyle::IsDark(QApplication::palette()));
    TFormFixture dark;
    QVERIFY(dark.Show());
    dark.ClickCell(13);
    QTRY_VERIFY(dark.Label(1)->isVisible());
    QCOMPARE(dark.SeenGrid(), light.SeenGrid());
    QCOMPARE(dark.Label(1)->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(dark.Label(2)->palette().color(QPalette::WindowText), QColor(Qt::white));
    // Every pixel of the client area; the test clock stands still.
    QVERIFY(dark.ClientImage() == lightImage);
}

void TestDarkStyle::menuCheckBoxShows_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("checked");

    const QPalette light = QApplication::palette();
    const QPalette ours = TDarkStyle::DarkPalette(light);
    QTest::newRow("light, empty") << light << false;
    QTest::newRow("light, checked") << light << true;
    QTest::newRow("the program's dark, empty") << ours << false;
    QTest::newRow("the program's dark, checked") << ours << true;
    QTest::newRow("KDE's dark, empty") << KdeDarkPalette() << false;
    QTest::newRow("KDE's dark, checked") << KdeDarkPalette() << true;
}

// Regression: on a dark colour scheme the empty check box of "Design mode"
// vanished from the menu.
void TestDarkStyle::menuCheckBoxShows()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, checked);

    TDarkStyle darkStyle;
    QApplication::setPalette(palette);
    QMenu menu;
    QAction *designMode = menu.addAction(QStringLiteral("Design mode"));
    designMode->setCheckable(true);
    designMode->setChecked(checked);
    menu.addAction(QStringLiteral("Exit"));
    menu.ensurePolished();
    menu.adjustSize();
    // A quarter of the way from the menu's colour to black or white.
    QVERIFY2(CheckBoxContrast(menu, designMode) >= 48, qPrintable(QString::number(CheckBoxContrast(menu, designMode))));
}

// Light colours draw every pixel as the style alone does: on a bare X
// server the program looks as it always did.
void TestDarkStyle::lightMenuDrawnAsBefore()
{
    TDarkStyle darkStyle;
    auto *proxy = qobject_cast<QProxyStyle *>(QApplication::style());
    QVERIFY(proxy);
    std::unique_ptr<QStyle> plain(QStyleFactory::create(proxy->baseStyle()->name()));
    QVERIFY(plain);
    QImage seen[2];
    for (int i = 0; i < 2; ++i) {
        QMenu menu;
        if (i == 1)
            menu.setStyle(plain.get());
        for (const bool checked : {false, true}) {
            QAction *entry = menu.addAction(QStringLiteral("Design mode"));
            entry->setCheckable(true);
            entry->setChecked(checked);
        }
        menu.addSeparator();
        menu.addAction(QStringLiteral("Exit"))->setShortcut(Qt::Key_Escape);
        menu.adjustSize();
        seen[i] = menu.grab().toImage();
    }
    QVERIFY(!seen[0].isNull());
    QVERIFY(seen[0] == seen[1]);
}

QTEST_MAIN(TestDarkStyle)
#include "tst_darkstyle.moc"
