// The game as a desktop that prefers dark shows it: the settings portal on
// the session bus (tests/app/settings_portal, started by the test's bus)
// says "prefer dark" when the program starts, and the player then switches
// to light and back.
#include "MainFormFixture.h"
#include "TDarkStyle.h"
#include "TDesktopPortal.h"

#include <QAbstractItemView>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>

#include <memory>

namespace {

int Lightness(const QImage &image, QPoint at)
{
    return QColor(image.pixel((QPointF(at) * image.devicePixelRatio()).toPoint())).lightness();
}

// Dark or light as a player sees it: the colour just inside the corner.
bool SeenDark(QWidget *widget)
{
    return Lightness(widget->grab().toImage(), QPoint(3, 3)) < 128;
}

bool MenuBarSeenDark(QMenuBar *bar)
{
    return Lightness(bar->grab().toImage(), QPoint(bar->width() - 3, bar->height() / 2)) < 128;
}

// What the player sets in the desktop's settings: 0 no preference, 1 dark, 2 light.
// Asked from here rather than by a tool: a program under an emulator cannot
// start another one.
bool SetDesktopScheme(uint scheme)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/test"),
                                                       QStringLiteral("io.github.zorvane.TestPortal"),
                                                       QStringLiteral("SetColorScheme"));
    call << scheme;
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

} // namespace

class TestDarkPortal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menusAndAboutBoxAreDark();
    void fileDialogIsDark();
    void followsTheDesktopAtRunTime();

private:
    std::unique_ptr<TDarkStyle> FDarkStyle;
    std::unique_ptr<TDesktopPortal> FPortal;
};

void TestDarkPortal::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("no session bus: run through tests/harness/session.py --portal");
    const QString theme = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
    if (!theme.isEmpty()
        && !QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                              + QStringLiteral("/platformthemes/libq%1.so").arg(theme)))
        QSKIP(qPrintable(QStringLiteral("Qt's platform theme %1 is not installed (qt6-gtk-platformtheme, tools/deps.sh test)").arg(theme)));
    // As the program starts.
    InitApplication();
    FDarkStyle = std::make_unique<TDarkStyle>();
    FPortal = std::make_unique<TDesktopPortal>(*FDarkStyle);
    FPortal->Follow();
}

void TestDarkPortal::menusAndAboutBoxAreDark()
{
    TFormFixture f;
    QVERIFY(f.Show());
    auto *bar = f.Form.findChild<QMenuBar *>(QStringLiteral("MainMenu1"));
    QVERIFY(bar);
    QVERIFY(MenuBarSeenDark(bar));

    for (const char *name : {"Game1", "Help1"}) {
        auto *menu = f.Form.findChild<QMenu *>(QLatin1String(name));
        QVERIFY(menu);
        QVERIFY2(SeenDark(menu), name);
    }

    // The cells are as ever, silver while off.
    QCOMPARE(f.SeenGrid(), QStringList(5, QStringLiteral(".....")));

    bool aboutDark = false;
    f.OnNextModal([&aboutDark](QWidget *modal) {
        aboutDark = SeenDark(modal);
        modal->close();
    });
    f.Form.findChild<QAction *>(QStringLiteral("About1"))->trigger();
    QVERIFY(aboutDark);
}

void TestDarkPortal::fileDialogIsDark()
{
    TFormFixture f;
    QVERIFY(f.Show());
    bool dialogShown = false;
    bool drawnByQt = false;
    bool dialogDark = false;
    f.OnNextFileDialog([&](QFileDialog *dialog) {
        dialogShown = true;
        // The platform's own dialog leaves Qt's widgets unmade or hidden.
        QAbstractItemView *view = nullptr;
        for (const char *name : {"listView", "treeView"}) {
            auto *files = dialog->findChild<QAbstractItemView *>(QLatin1String(name));
            if (files && files->isVisible())
                view = files;
        }
        drawnByQt = view;
        // The dialog's margin, and the list of files.
        dialogDark = drawnByQt && SeenDark(dialog) && view->palette().color(QPalette::Base).lightness() < 128
                     && TDarkStyle::IsDark(view->palette());
        dialog->reject();
    });
    f.Form.findChild<QAction *>(QStringLiteral("Loadgrid1"))->trigger();
    QVERIFY(dialogShown);
    if (!drawnByQt)
        QSKIP("the file dialog is the platform's own, which Qt does not draw");
    QVERIFY(dialogDark);
}

void TestDarkPortal::followsTheDesktopAtRunTime()
{
    TFormFixture f;
    QVERIFY(f.Show());
    auto *bar = f.Form.findChild<QMenuBar *>(QStringLiteral("MainMenu1"));
    QVERIFY(bar);
    QVERIFY(MenuBarSeenDark(bar));
    const struct
    {
        uint scheme;
        bool dark;
    } switches[] = {{2, false}, {1, true}, {0, false}, {1, true}};
    for (const auto &change : switches) {
        QVERIFY(SetDesktopScheme(change.scheme));
        QTRY_COMPARE(MenuBarSeenDark(bar), change.dark);
        QTRY_COMPARE(SeenDark(&f.AboutBox), change.dark);
        // Once Qt's own theme has had its say too.
        QTRY_COMPARE(TDarkStyle::IsDark(QApplication::palette("QMenu")), change.dark);
        QCOMPARE(f.SeenGrid(), QStringList(5, QStringLiteral(".....")));
    }
}

QTEST_MAIN(TestDarkPortal)
#include "tst_darkportal.moc"
