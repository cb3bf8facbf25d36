/*
 * Checks the time conversion and second counts behind the game's clock, with times held as doubles
 * that count days from 1899-12-30. Qt Test runs each test that has a _data partner once per row of
 * its table, and the test fetches the columns by name and type. The waits from MSecsToNextSecond
 * are checked against SecondsBetween, so the two must agree on where a second begins. The last
 * test reads the real system clock instead of fixed values.
 */
#include "DateTime.h"

#include <QTest>

class TestDateTime : public QObject
{
    Q_OBJECT

private slots:
    void dateTimeValue_data();
    void dateTimeValue();
    void secondsBetween_data();
    void secondsBetween();
    void msecsToNextSecond_data();
    void msecsToNextSecond();
    void systemClockIsLocalTime();
};

void TestDateTime::dateTimeValue_data()
{
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<double>("value");
    QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    QTest::newRow("noon next day") << QDateTime(QDate(1899, 12, 31), QTime(12, 0)) << 1.5;
    QTest::newRow("2000-01-01 06:00") << QDateTime(QDate(2000, 1, 1), QTime(6, 0)) << 36526.25;
}

void TestDateTime::dateTimeValue()
{
    QFETCH(QDateTime, local);
    QFETCH(double, value);
    QCOMPARE(DateTimeFromLocal(local), value);
}

void TestDateTime::secondsBetween_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("whole");
    const double day = 45000.0;
    QTest::newRow("same moment") << day << 0.0 << 0;
    QTest::newRow("999 ms") << day << 0.999 << 0;
    QTest::newRow("59.9 s") << day << 59.9 << 59;
    QTest::newRow("83 s") << day << 83.0 << 83;
    QTest::newRow("backwards 83 s") << day << -83.0 << 83;
    QTest::newRow("across midnight") << day + 0.9999 << 20.0 << 20;
    QTest::newRow("100 min") << day << 6000.0 << 6000;
    // 1 ms rounds back to a whole second that a value of doubles misses.
    QTest::newRow("exactly 1 s from a fraction") << day + 1.0 / 3 << 1.0 << 1;
}

void TestDateTime::secondsBetween()
{
    QFETCH(double, from);
    QFETCH(double, seconds);
    QFETCH(int, whole);
    // Swapped arguments must give the same count, as the sign is dropped: 83 s either way is 83,
    // and 59.9 s is cut to 59.
    QCOMPARE(SecondsBetween(from + seconds / 86400.0, from), whole);
    QCOMPARE(SecondsBetween(from, from + seconds / 86400.0), whole);
}

void TestDateTime::msecsToNextSecond_data()
{
    QTest::addColumn<double>("seconds"); // from the start
    QTest::addColumn<int>("wait");
    QTest::newRow("at the start") << 0.0 << 1000;
    QTest::newRow("1 ms in") << 0.001 << 999;
    QTest::newRow("1 ms before 1 s") << 0.999 << 1;
    QTest::newRow("at 83 s") << 83.0 << 1000;
    // 1234.6 ms rounds to 1235, which leaves 765 ms to the 2 s mark.
    QTest::newRow("a fraction of a millisecond rounds") << 1.2346 << 765;
    // Before the start the count falls: 3 s becomes 2 s at 2.999 s before it.
    QTest::newRow("3 s before") << -3.0 << 1;
    // The count 2 holds until 2 s before the start; at 1.999 s before, 501 ms on, it is 1.
    QTest::newRow("2.5 s before") << -2.5 << 501;
    // 0 holds from 0.999 s before to 0.999 s after.
    QTest::newRow("0.4 s before") << -0.4 << 1400;
    QTest::newRow("1 ms before") << -0.001 << 1001;
}

void TestDateTime::msecsToNextSecond()
{
    QFETCH(double, seconds);
    QFETCH(int, wait);
    const double start = 45000.0 + 1.0 / 3;
    const double now = start + seconds / 86400.0;
    QCOMPARE(MSecsToNextSecond(now, start), wait);
    // The count holds until then and changes at it.
    QCOMPARE(SecondsBetween(now + (wait - 1) / 86400000.0, start), SecondsBetween(now, start));
    // Tested as unequal because the count falls before the start and rises after it.
    QVERIFY(SecondsBetween(now + wait / 86400000.0, start) != SecondsBetween(now, start));
}

void TestDateTime::systemClockIsLocalTime()
{
    const TDateTime before = DateTimeFromLocal(QDateTime::currentDateTime());
    const TDateTime now = TSystemClock().Now();
    // A reading in UTC would be off by the zone's offset; the tolerance covers the time between
    // the two readings.
    QVERIFY(SecondsBetween(now, before) <= 1);
    QVERIFY(now > 40000); // after 2009
}

QTEST_APPLESS_MAIN(TestDateTime)
#include "tst_datetime.moc"
