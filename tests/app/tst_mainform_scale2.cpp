#include "MainFormFixture.h"

// The windows on a screen scaled by 2: the layout as at 96 pixels per inch,
// the pictures drawn from their double-size renditions.
class TestMainFormScale2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void backgroundFromSharpRendition();
    void layoutUnmoved();
    void aboutPictureFromSharpRendition();
};

namespace {

const QRect Grid(CellLeft, CellTop, 4 * CellPitch + CellSize, 4 * CellPitch + CellSize);

QImage Rgb32(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ between two images of the same size, outside the
// device pixels of a logical rectangle.
int DifferingOutside(const QImage &a, const QImage &b, const QRect &logical, int scale)
{
    const QRect excluded(logical.topLeft() * scale, logical.size() * scale);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!excluded.contains(x, y) && (a.pixel(x, y) & RGB_MASK) != (b.pixel(x, y) & RGB_MASK))
                ++differing;
    return differing;
}

// Mean absolute difference of the green channel over a patch of two images.
double MeanGreenDifference(const QImage &a, const QImage &b, const QRect &patch)
{
    qint64 sum = 0;
    for (int y = patch.top(); y <= patch.bottom(); ++y)
        for (int x = patch.left(); x <= patch.right(); ++x)
            sum += qAbs(qGreen(a.pixel(x, y)) - qGreen(b.pixel(x, y)));
    return double(sum) / (patch.width() * patch.height());
}

} // namespace

void TestMainFormScale2::initTestCase()
{
    InitApplication();
}

void TestMainFormScale2::backgroundFromSharpRendition()
{
    TFormFixture f;
    QVERIFY(f.Show());
    QCOMPARE(f.Form.devicePixelRatio(), 2.0);

    const QImage seen = Rgb32(f.ClientImage());
    QCOMPARE(seen.size(), QSize(1590, 1218));
    const QImage sharp = Rgb32(QImage(QStringLiteral(ZORVANE_ASSETS_DIR "/background@2x.jpg")));
    QCOMPARE(sharp.size(), seen.size());
    const QImage enlarged = Rgb32(QImage(QStringLiteral(ZORVANE_ASSETS_DIR "/background.png"))
                                      .scaled(seen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    // Outside the cells the window shows the double-size rendition, pixel
    // for pixel.
    QCOMPARE(DifferingOutside(seen, sharp, Grid, 2), 0);
    // A patch of lit towers left of the grid: an enlargement of the 96-dpi
    // picture would read quite differently there, so the check above tells
    // the two apart.
    const QRect towers(2 * 40, 2 * 200, 2 * 130, 2 * 300);
    const double fromSharp = MeanGreenDifference(seen, sharp, towers);
    const double fromEnlarged = MeanGreenDifference(seen, enlarged, towers);
    QVERIFY2(fromEnlarged > 1 && fromSharp < fromEnlarged / 10,
             qPrintable(QStringLiteral("sharp %1, enlarged %2").arg(fromSharp).arg(fromEnlarged)));
}

void TestMainFormScale2::layoutUnmoved()
{
    TFormFixture f;
    QVERIFY(f.Show());
    QCOMPARE(f.Client()->size(), QSize(795, 609));
    QCOMPARE(f.Client()->findChild<QLabel *>(QStringLiteral("Image1"))->geometry(), QRect(0, 0, 795, 609));
    for (int number = 1; number <= 25; ++number) {
        const int row = (number - 1) / 5;
        const int column = (number - 1) % 5;
        QCOMPARE(f.Panel(number)->geometry(),
                 QRect(CellLeft + CellPitch * column, CellTop + CellPitch * row, CellSize, CellSize));
    }
    f.ClickCell(13);
    QCOMPARE(f.SeenGrid(), (QStringList{".....", "..#..", ".###.", "..#..", "....."}));
    QVERIFY(f.Label(1)->isVisible());
    QCOMPARE(f.Label(1)->pos(), QPoint(8, 8));
    QCOMPARE(f.Label(2)->geometry().right() + 1, 787);
    QCOMPARE(f.Label(2)->y(), 8);
}

void TestMainFormScale2::aboutPictureFromSharpRendition()
{
    TFormFixture f;
    QVERIFY(f.Show());
    f.AboutBox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.AboutBox));
    auto *picture = f.AboutBox.findChild<QLabel *>(QStringLiteral("ProgramIcon"));
    QCOMPARE(picture->size(), QSize(74, 57));
    const QImage seen = Rgb32(picture->grab().toImage());
    const QImage sharp = Rgb32(QImage(QStringLiteral(ZORVANE_ASSETS_DIR "/program@2x.bmp")));
    QCOMPARE(seen.size(), QSize(148, 114));
    QCOMPARE(DifferingOutside(seen, sharp, QRect(), 2), 0);
    // The double-size picture is no enlargement of the small one, so this
    // comparison can fail.
    const QImage enlarged = Rgb32(QImage(QStringLiteral(ZORVANE_ASSETS_DIR "/program.bmp")).scaled(seen.size()));
    QVERIFY(DifferingOutside(seen, enlarged, QRect(), 2) > 100);
    f.AboutBox.hide();
}

int main(int argc, char *argv[])
{
    // Must be set before the application exists.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    TestMainFormScale2 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainform_scale2.moc"
