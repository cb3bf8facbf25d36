#include "MainFormFixture.h"

#include <QTemporaryFile>
#include <QWindow>

// The window moved between a screen of ratio 1 and one of ratio 2.
class TestMainFormScreens : public QObject
{
    Q_OBJECT

private slots:
    void pictureFollowsTheScreen();
};

void TestMainFormScreens::pictureFollowsTheScreen()
{
    InitApplication();
    const auto screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens.at(0)->devicePixelRatio(), 1.0);
    QCOMPARE(screens.at(1)->devicePixelRatio(), 2.0);

    TFormFixture f;
    QVERIFY(f.Show());
    QCOMPARE(f.Form.screen(), screens.at(0));
    auto *image = f.Client()->findChild<QLabel *>(QStringLiteral("Image1"));
    QCOMPARE(image->pixmap().size(), QSize(795, 609));

    // Each move swaps the rendition; the layout stays in logical pixels.
    for (const auto &[screen, pictureSize] : {std::pair{screens.at(1), QSize(1590, 1218)},
                                               std::pair{screens.at(0), QSize(795, 609)}}) {
        f.Form.windowHandle()->setScreen(screen);
        QTRY_COMPARE(f.Form.screen(), screen);
        QCOMPARE(image->pixmap().size(), pictureSize);
        QCOMPARE(image->geometry(), QRect(0, 0, 795, 609));
        QCOMPARE(f.Client()->size(), QSize(795, 609));
        const QImage seen = f.ClientImage();
        QCOMPARE(seen.size(), pictureSize);
        QCOMPARE(f.SeenGrid(), QStringList(5, QStringLiteral(".....")));
    }
}

int main(int argc, char *argv[])
{
    // Two screens side by side, the second at twice the pixel density, as a
    // desktop scales them: by Qt's factor per screen. (The offscreen plugin's
    // own "dpr" reaches no window's ratio from Qt 6.6 on.) Must exist before
    // the application does.
    QTemporaryFile config;
    if (!config.open())
        return 1;
    config.write(R"({"screens": [
        {"name": "one", "x": 0, "y": 0, "width": 1024, "height": 768,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "two", "x": 1024, "y": 0, "width": 2048, "height": 1536,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    qputenv("QT_SCREEN_SCALE_FACTORS", "one=1;two=2");
    QApplication application(argc, argv);
    TestMainFormScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainform_screens.moc"
