// Run by tst_desktops.sh inside a desktop's compositor or on a bare X server
// under a desktop's platform theme: what the compositor is told and does
// with the fixed window, and the file dialogs as the theme would have them.
#include "WindowSystem.h"
#include "FileDialogSeen.h"
#include "MainFormFixture.h"

#include <QFileDialog>
#include <QTemporaryDir>

#include <qpa/qplatformtheme.h>
#include <private/qguiapplication_p.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileDialogs_data();
    void fileDialogs();
    void fixedWindow();
};

void TestDesktop::initTestCase()
{
    InitApplication();
    // The theme asked for is the one in charge, and it would bring the
    // desktop's own file dialog.
    // (The portal's is offered only while a portal runs, from Qt 6.5 on.)
    const QByteArray theme = qgetenv("QT_QPA_PLATFORMTHEME");
    if (!theme.isEmpty() && theme != "xdgdesktopportal") {
        const QPlatformTheme *platformTheme = QGuiApplicationPrivate::platformTheme();
        QVERIFY(platformTheme);
        QVERIFY2(platformTheme->usePlatformNativeDialog(QPlatformTheme::FileDialog),
                 "the platform theme offers no file dialog of its own");
    }
}

void TestDesktop::fileDialogs_data()
{
    AddFileDialogRows();
}

// Opened by the game's keys, in the detail view of a folder with long names.
void TestDesktop::fileDialogs()
{
    QFETCH(int, key);
    QFETCH(bool, forSaving);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Gespeicherte Spielstände vom Wochenende")));
    QFile file(dir.filePath(QStringLiteral("grid.sav")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    TFormFixture f;
    QVERIFY(f.Show());
    // The keys act only in the active window, which the window manager makes
    // it some time after it shows, later still on a busy machine.
    QVERIFY2(QTest::qWaitForWindowActive(&f.Form), "the window manager did not activate the window");
    QStringList texts, cut;
    bool exposed = false, fits = false;
    f.OnNextFileDialog([&](QFileDialog *dialog) {
        exposed = QTest::qWaitForWindowExposed(dialog);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(dir.path());
        // The types and dates come in after the names.
        [[maybe_unused]] const bool whole = QTest::qWaitFor([&] { return CutColumns(dialog).isEmpty(); }, 5000);
        cut = CutColumns(dialog);
        texts = FileDialogTexts(dialog);
        fits = FitsScreen(dialog);
        dialog->reject();
    });
    f.Key(Qt::Key(key), Qt::ControlModifier);
    QVERIFY2(exposed, "Qt's own dialog did not show");
    QCOMPARE(texts, ExpectedFileDialogTexts(forSaving));
    QCOMPARE(cut, QStringList());
    QVERIFY(fits);
}

template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The size hints and the allowed actions of a window, as xprop tells them,
// read from the X server itself: a test program under an emulator cannot
// start xprop.
static QString WindowManagerSays(WId window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return {};
    xcb_connection_t *connection = x11->connection();
    const auto atom = [connection](const char *name) {
        XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const auto values = [connection, window](xcb_atom_t property, xcb_atom_t type) {
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, xcb_window_t(window), property, type, 0, 64), nullptr),
            &std::free);
        QList<quint32> found;
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
            found = QList<quint32>(data, data + xcb_get_property_value_length(reply.get()) / 4);
        }
        return found;
    };
    QString said;
    // WM_SIZE_HINTS: flags, four obsolete fields, then the minimum and the maximum size.
    const QList<quint32> hints = values(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    constexpr quint32 minimumGiven = 16, maximumGiven = 32;
    if (hints.size() >= 9 && hints[0] & minimumGiven)
        said += QStringLiteral("program specified minimum size: %1 by %2\n").arg(hints[5]).arg(hints[6]);
    if (hints.size() >= 9 && hints[0] & maximumGiven)
        said += QStringLiteral("program specified maximum size: %1 by %2\n").arg(hints[7]).arg(hints[8]);
    QStringList actions;
    for (const quint32 action : values(atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM)) {
        XcbReply<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, action), nullptr), &std::free);
        if (name)
            actions << QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
    }
    if (!actions.isEmpty())
        said += QStringLiteral("_NET_WM_ALLOWED_ACTIONS(ATOM) = ") + actions.join(QStringLiteral(", ")) + u'\n';
    return said;
}

// What the window manager of X11 allows, or on Wayland a request to be
// maximized, as Qt's title bar makes on a double-click; the window stays as
// it was. The script reads what a Wayland compositor was told.
void TestDesktop::fixedWindow()
{
    TFormFixture f;
    ShowCentred(f.Form);
    QVERIFY(QTest::qWaitForWindowExposed(&f.Form));
    const QSize size = f.Form.size();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The window manager's own word on what it lets the player do.
        const auto properties = [&f] { return WindowManagerSays(f.Form.winId()); };
        QTRY_VERIFY_WITH_TIMEOUT(properties().contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), 5000);
        const QString seen = properties();
        const QString fixed = QStringLiteral("%1 by %2").arg(size.width()).arg(size.height());
        QVERIFY2(seen.contains(QStringLiteral("minimum size: ") + fixed) && seen.contains(QStringLiteral("maximum size: ") + fixed),
                 qPrintable(seen));
        QVERIFY2(!seen.contains(QStringLiteral("MAXIMIZE")) && !seen.contains(QStringLiteral("FULLSCREEN")), qPrintable(seen));
    }
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Qt draws the title bar where the compositor does not, and its
        // double-click asks the compositor to maximize.
        QWindow *window = f.Form.windowHandle();
        window->setWindowStates(Qt::WindowMaximized);
        QTRY_VERIFY_WITH_TIMEOUT(!(window->windowStates() & Qt::WindowMaximized), 5000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.Form.size(), size, 5000);
    QCOMPARE(f.Client()->size(), QSize(795, 609));
    // For the script: the window is done with.
    std::printf("fixed window: %dx%d on %s\n", size.width(), size.height(), qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    f.Form.close();
}

// The window system is chosen before the application exists, as the game does.
int main(int argc, char *argv[])
{
    ChooseWindowSystem();
    QApplication application(argc, argv);
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop.moc"
