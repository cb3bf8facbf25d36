// The cells as a desktop that asks for higher contrast shows them: the
// settings portal on the session bus (tests/app/settings_portal, started by
// the test's bus) asks for it when the program starts, by the portal's own
// contrast setting or by GNOME's high-contrast switch, whichever the ctest
// entry gives it, and the player then switches at run time.
#include "MainFormFixture.h"
#include "TDarkStyle.h"
#include "TDesktopPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <cmath>
#include <memory>

namespace {

const QString Appearance = QStringLiteral("org.freedesktop.appearance");
const QString GnomeAccessibility = QStringLiteral("org.gnome.desktop.a11y.interface");

// WCAG 2's relative luminance and contrast ratio.
double Luminance(QRgb rgb)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

double Ratio(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A cell as seen in the client area's grab: its fill, a quarter in from the
// corner, and its middle, where a mark would be.
struct TCellSeen
{
    QRgb Fill;
    QRgb Middle;
};

TCellSeen SeenCell(const TFormFixture &f, const QImage &client, int number)
{
    const QRect cell = f.Panel(number)->geometry();
    const qreal scale = client.devicePixelRatio();
    const auto at = [&](QPointF point) { return client.pixel((point * scale).toPoint()) & RGB_MASK; };
    return {at(cell.topLeft() + QPointF(cell.width() / 4.0, cell.height() / 4.0)), at(QRectF(cell).center())};
}

// As a monochrome screen shows the grid: '#' a cell with a mark in its
// middle that stands out of its fill, '.' a plain one.
QStringList MarkedGrid(const TFormFixture &f)
{
    const QImage client = f.ClientImage();
    QStringList rows;
    for (int row = 0; row < 5; ++row) {
        QString line;
        for (int column = 0; column < 5; ++column) {
            const TCellSeen seen = SeenCell(f, client, row * 5 + column + 1);
            line += Ratio(seen.Fill, seen.Middle) >= 4.5 ? QLatin1Char('#') : QLatin1Char('.');
        }
        rows.append(line);
    }
    return rows;
}

// The lowest ratio between any lit and any unlit cell's fill, and the
// highest, over the whole grid.
std::pair<double, double> LitUnlitRatios(const TFormFixture &f)
{
    const QImage client = f.ClientImage();
    double lowest = 1e9;
    double highest = 0;
    for (int lit = 1; lit <= 25; ++lit) {
        if (!f.Panel(lit)->IsLit())
            continue;
        for (int unlit = 1; unlit <= 25; ++unlit) {
            if (f.Panel(unlit)->IsLit())
                continue;
            const double ratio = Ratio(SeenCell(f, client, lit).Fill, SeenCell(f, client, unlit).Fill);
            lowest = std::min(lowest, ratio);
            highest = std::max(highest, ratio);
        }
    }
    return {lowest, highest};
}

bool SetDesktopSetting(const QString &group, const QString &key, const QVariant &value)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/test"),
                                                       QStringLiteral("io.github.zorvane.TestPortal"),
                                                       QStringLiteral("Set"));
    call << group << key << QVariant::fromValue(QDBusVariant(value));
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

// Cell 13 and its neighbours lit: a plus in the middle.
const QStringList Plus{".....", "..#..", ".###.", "..#..", "....."};

} // namespace

class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void highAtStartUp();
    void followsTheDesktopAtRunTime_data();
    void followsTheDesktopAtRunTime();

private:
    std::unique_ptr<TDarkStyle> FDarkStyle;
    std::unique_ptr<TDesktopPortal> FPortal;
};

void TestContrast::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("no session bus: run through tests/harness/session.py --portal");
    // As the program starts.
    InitApplication();
    FDarkStyle = std::make_unique<TDarkStyle>();
    FPortal = std::make_unique<TDesktopPortal>(*FDarkStyle);
    FPortal->Follow();
}

void TestContrast::highAtStartUp()
{
    TFormFixture f;
    QVERIFY(f.Show());
    // Not a lit cell yet: every cell plain, none yellow or silver.
    QCOMPARE(MarkedGrid(f), QStringList(5, QStringLiteral(".....")));
    QCOMPARE(f.SeenGrid(), QStringList(5, QStringLiteral("?????")));
    f.ClickCell(13);
    QTRY_COMPARE(MarkedGrid(f), Plus);
    const auto [lowest, highest] = LitUnlitRatios(f);
    qInfo("lit against unlit at higher contrast: %.2f : 1", lowest);
    QVERIFY2(lowest >= 4.5, qPrintable(QString::number(lowest)));
    QCOMPARE(lowest, highest);
}

void TestContrast::followsTheDesktopAtRunTime_data()
{
    QTest::addColumn<uint>("contrast");
    QTest::addColumn<bool>("highContrastSwitch");
    QTest::addColumn<uint>("scheme");
    QTest::addColumn<bool>("high");

    // Run in order, each row is a change from the one before.
    QTest::newRow("no preference") << 0u << false << 0u << false;
    QTest::newRow("portal's contrast") << 1u << false << 0u << true;
    QTest::newRow("portal's contrast, dark") << 1u << false << 1u << true;
    QTest::newRow("dark alone") << 0u << false << 1u << false;
    QTest::newRow("GNOME's switch, dark") << 0u << true << 1u << true;
    QTest::newRow("GNOME's switch, light") << 0u << true << 2u << true;
    QTest::newRow("light alone") << 0u << false << 2u << false;
    QTest::newRow("both") << 1u << true << 0u << true;
    QTest::newRow("no preference again") << 0u << false << 0u << false;
}

// The shown window follows without a restart, and with no preference left
// every cell is drawn as it always was, bevel and all.
void TestContrast::followsTheDesktopAtRunTime()
{
    QFETCH(uint, contrast);
    QFETCH(bool, highContrastSwitch);
    QFETCH(uint, scheme);
    QFETCH(bool, high);

    TFormFixture f;
    QVERIFY(f.Show());
    f.ClickCell(13);
    QVERIFY(SetDesktopSetting(Appearance, QStringLiteral("color-scheme"), scheme));
    QVERIFY(SetDesktopSetting(Appearance, QStringLiteral("contrast"), contrast));
    QVERIFY(SetDesktopSetting(GnomeAccessibility, QStringLiteral("high-contrast"), highContrastSwitch));
    // Once the dark style has followed the scheme.
    QTRY_COMPARE(TDarkStyle::IsDark(QApplication::palette("QMenu")), scheme == 1);
    if (high) {
        QTRY_COMPARE(MarkedGrid(f), Plus);
        const auto ratios = LitUnlitRatios(f);
        QVERIFY2(ratios.first >= 4.5, qPrintable(QString::number(ratios.first)));
        return;
    }
    QTRY_COMPARE(f.SeenGrid(), Plus);
    QCOMPARE(MarkedGrid(f), QStringList(5, QStringLiteral(".....")));
    const QImage client = f.ClientImage().convertToFormat(QImage::Format_RGB32);
    for (int n = 1; n <= 25; ++n)
        QVERIFY2(IsPlainCell(f.Panel(n), client), qPrintable(QStringLiteral("cell %1").arg(n)));
}

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
