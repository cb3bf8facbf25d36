/*
 * Checks the system random source by statistics, as its values can't be predicted: draws must stay
 * in range, spread evenly, and differ between two sources that are each randomized.
 */
#include "RandomSource.h"

#include <QTest>

class TestRandomSource : public QObject
{
    Q_OBJECT

private slots:
    void systemRandomStaysInRangeAndCoversIt();
    void systemRandomDiffersFromRunToRun();
};

void TestRandomSource::systemRandomStaysInRangeAndCoversIt()
{
    TSystemRandom random;
    random.Randomize();
    for (int n : {5, 1000}) {
        QList<int> counts(n, 0);
        // Gives each value an expected count of 200 with a standard deviation of about 14, so the
        // limits below lie more than five deviations away on either side.
        const int draws = n * 200;
        for (int i = 0; i < draws; ++i) {
            const int value = random.Random(n);
            QVERIFY(value >= 0 && value < n);
            ++counts[value];
        }
        // Each value within a generous band around its share of 200.
        for (int count : counts)
            QVERIFY2(count > 120 && count < 290, qPrintable(QString::number(count)));
    }
}

void TestRandomSource::systemRandomDiffersFromRunToRun()
{
    auto sequence = [] {
        TSystemRandom random;
        random.Randomize();
        QList<int> values;
        for (int i = 0; i < 8; ++i)
            values.append(random.Random(1000));
        return values;
    };
    // Two even sequences of eight draws would match by chance once in 1000^8 = 10^24 runs.
    QVERIFY(sequence() != sequence());
}

QTEST_APPLESS_MAIN(TestRandomSource)
#include "tst_randomsource.moc"
