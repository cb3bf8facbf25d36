/*
 * Turns local date-times into fractional day counts and measures the seconds between two of them.
 */
#include "DateTime.h"

#include <cmath>
#include <limits>

namespace {
constexpr double MSecsPerDay = 86400000.0;
const QDate Epoch(1899, 12, 30);
}

TDateTime DateTimeFromLocal(const QDateTime &local)
{
    const QDateTime t = local.toLocalTime();
    // Noon on 1900-01-01 is two days after the epoch plus 43200000 / 86400000, which gives 2.5.
    return double(Epoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / MSecsPerDay;
}

qint32 SecondsBetween(TDateTime a, TDateTime b)
{
    const qint64 ma = std::llround(a * MSecsPerDay);
    const qint64 mb = std::llround(b * MSecsPerDay);
    // The division drops the remainder: 59900 ms give 59.
    const qint64 seconds = std::abs(ma - mb) / 1000;
    // A clock set decades off must not wrap into a negative time.
    return qint32(std::min<qint64>(seconds, std::numeric_limits<qint32>::max()));
}

TDateTime TSystemClock::Now() const
{
    return DateTimeFromLocal(QDateTime::currentDateTime());
}
