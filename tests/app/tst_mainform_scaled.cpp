#include "MainFormFixture.h"

// The window on a screen of 144 pixels per inch.
class TestMainFormScaled : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layoutAtOneAndAHalf();
};

void TestMainFormScaled::initTestCase()
{
    InitApplication();
}

void TestMainFormScaled::layoutAtOneAndAHalf()
{
    TFormFixture f;
    QVERIFY(f.Show());
    QCOMPARE(f.Form.devicePixelRatio(), 1.5);

    // The same layout in device-independent pixels, one and a half times
    // as many device pixels, and the picture scaled to fill them.
    QCOMPARE(f.Client()->size(), QSize(795, 609));
    const QImage seen = f.ClientImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(seen.size(), QSize(1193, 914));
    // Above a ratio of 1 the picture comes from its double-size rendition.
    const QImage picture = QImage(QStringLiteral(ZORVANE_ASSETS_DIR "/background@2x.jpg"))
                               .scaled(seen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_RGB32);
    const QRect grid(CellLeft * 3 / 2 - 1, CellTop * 3 / 2 - 1, (4 * CellPitch + CellSize) * 3 / 2 + 2,
                     (4 * CellPitch + CellSize) * 3 / 2 + 2);
    qint64 difference = 0;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
            if (!grid.contains(x, y))
                difference += qAbs(qGreen(seen.pixel(x, y)) - qGreen(picture.pixel(x, y)));
    QVERIFY2(difference < seen.width() * seen.height() / 100, qPrintable(QString::number(difference)));

    QCOMPARE(f.SeenGrid(), QStringList(5, QStringLiteral(".....")));
    f.ClickCell(13);
    QCOMPARE(f.SeenGrid(), (QStringList{".....", "..#..", ".###.", "..#..", "....."}));

    // Cell 13 lights 79 × 1.5 device pixels across, give or take the rounding.
    const QImage lit = f.ClientImage();
    const int middleRow = qRound((CellTop + 2 * CellPitch + CellSize / 2.0) * 1.5);
    int yellow = 0;
    for (int x = 0; x < lit.width(); ++x)
        if (x > (CellLeft + 2 * CellPitch) * 1.5 - 2 && x < (CellLeft + 3 * CellPitch) * 1.5
            && (lit.pixel(x, middleRow) & RGB_MASK) == (Yellow & RGB_MASK))
            ++yellow;
    QVERIFY2(yellow >= 117 && yellow <= 120, qPrintable(QString::number(yellow)));

    // The moves text is drawn one and a half times as wide as its label's
    // device-independent width, less the bearings at its ends.
    const QLabel *moves = f.Label(1);
    QVERIFY(moves->isVisible());
    int inkLeft = lit.width();
    int inkRight = -1;
    for (int y = 0; y < 40 * 3 / 2; ++y)
        for (int x = 0; x < 200 * 3 / 2; ++x)
            if ((lit.pixel(x, y) & RGB_MASK) == (qRgb(255, 255, 255) & RGB_MASK)) {
                inkLeft = qMin(inkLeft, x);
                inkRight = qMax(inkRight, x);
            }
    QVERIFY2(inkRight - inkLeft + 1 > moves->width() * 1.3,
             qPrintable(QStringLiteral("ink %1, label %2").arg(inkRight - inkLeft + 1).arg(moves->width())));
    QVERIFY(inkLeft >= 8 * 3 / 2);
}

int main(int argc, char *argv[])
{
    // Must be set before the application exists.
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication application(argc, argv);
    TestMainFormScaled test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainform_scaled.moc"
