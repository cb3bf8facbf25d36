// Run by tst_wayland.sh on Qt's Wayland plugin inside a headless compositor:
// plainWindow is the yardstick for what the plugin prints for any program,
// gameWindow the game as the program starts it.
#include "MainFormFixture.h"

#include <QFileDialog>
#include <QPointer>

#include <qpa/qwindowsysteminterface.h>

class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plainWindow();
    void gameWindow();
};

namespace {

// What a modal window was while it was open.
struct TModalSeen
{
    QPointer<QWidget> Window;
    bool Exposed = false;
    QString Title;
};

// Closes the next modal window with Esc once the compositor shows it.
std::shared_ptr<TModalSeen> EscapeNextModal(TFormFixture &f)
{
    auto seen = std::make_shared<TModalSeen>();
    f.OnNextModal([seen](QWidget *modal) {
        seen->Window = modal;
        seen->Title = modal->windowTitle();
        seen->Exposed = QTest::qWaitForWindowExposed(modal);
        QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
    }, TFormFixture::TModalReady::Shown);
    return seen;
}

// A headless compositor has no seat, so no keyboard focus that would make
// the window active, and shortcuts act only in the active window. The test
// tells Qt what a compositor with a keyboard would: the window has the focus.
// (activateWindow() only asks the compositor, which has none to give.)
bool Activate(QWidget &window)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    QWindowSystemInterface::handleFocusWindowChanged(window.windowHandle(), Qt::ActiveWindowFocusReason);
#else
    QWindowSystemInterface::handleWindowActivated(window.windowHandle(), Qt::ActiveWindowFocusReason);
#endif
    return QTest::qWaitFor([&window] { return window.isActiveWindow(); });
}

} // namespace

void TestWayland::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    InitApplication();
}

void TestWayland::plainWindow()
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.close();
}

void TestWayland::gameWindow()
{
    TFormFixture f;
    ShowCentred(f.Form);
    // Exposed only once the compositor has configured and mapped the window.
    QVERIFY(QTest::qWaitForWindowExposed(&f.Form));
    QCOMPARE(f.Client()->size(), QSize(795, 609));

    QVERIFY(Activate(f.Form));
    auto dialog = EscapeNextModal(f);
    f.Key(Qt::Key_O, Qt::ControlModifier);
    QVERIFY2(qobject_cast<QFileDialog *>(dialog->Window.data()), "Ctrl+O opened no file dialog");
    QVERIFY(dialog->Exposed);
    QVERIFY(!dialog->Window->isVisible());

    QVERIFY(Activate(f.Form));
    auto about = EscapeNextModal(f);
    f.Key(Qt::Key_H, Qt::AltModifier);
    QWidget *menu = QApplication::activePopupWidget();
    QVERIFY2(menu, "Alt+H opened no menu");
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::keyClick(menu, Qt::Key_A);
    QCOMPARE(about->Window.data(), static_cast<QWidget *>(&f.AboutBox));
    QCOMPARE(about->Title, QStringLiteral("About"));
    QVERIFY(about->Exposed);
    QVERIFY(!f.AboutBox.isVisible());

    // Esc closes the window, and with it the event loop, as in the program's main().
    QVERIFY(Activate(f.Form));
    QTimer::singleShot(0, &f.Form, [&f] { f.Key(Qt::Key_Escape); });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    giveUp.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!f.Form.isVisible());
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
