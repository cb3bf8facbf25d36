/*
 * Checks, row by row, that the text shown for a failure gains a closing "." just when its last
 * character sorts above ".", and that the failure object itself keeps the message unaltered.
 */
#include "Failure.h"

#include <QTest>

class TestFailure : public QObject
{
    Q_OBJECT

private slots:
    void failureDisplayText_data();
    void failureDisplayText();
};

void TestFailure::failureDisplayText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a stop") << "Stream-Schreibfehler" << "Stream-Schreibfehler.";
    // The comparison is strict: "." (0x2E) is not above itself, so no second stop follows.
    QTest::newRow("stop stays single") << "Done." << "Done.";
    QTest::newRow("digit is above '.'") << "code 5" << "code 5.";
    QTest::newRow("closing quote is below '.'") << "name \"a\"" << "name \"a\"";
    QTest::newRow("comma is below '.'") << "a," << "a,";
    // The nearest neighbour above: "/" is 0x2F, one past ".", while the comma (0x2C) stays below.
    QTest::newRow("slash is above '.'") << "a/" << "a/.";
    QTest::newRow("umlaut is above '.'") << "geöffnet ö" << "geöffnet ö.";
    // There is no last character to compare here, so nothing may be appended.
    QTest::newRow("empty stays empty") << "" << "";
}

void TestFailure::failureDisplayText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(FailureDisplayText(message), shown);
    QCOMPARE(TFailure(message).Message(), message);
}

QTEST_APPLESS_MAIN(TestFailure)
#include "tst_failure.moc"
