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

namespace {
qint64 MSecsFrom(TDateTime a, TDateTime b)
{
    return std::llround(a * MSecsPerDay) - std::llround(b * MSecsPerDay);
}
}

qint32 SecondsBetween(TDateTime a, TDateTime b)
{
    const qint64 seconds = std::abs(MSecsFrom(a, b)) / 1000;
    // A clock set decades off must not wrap into a negative time.
    return qint32(std::min<qint64>(seconds, std::numeric_limits<qint32>::max()));
}

qint32 MSecsToNextSecond(TDateTime a, TDateTime b)
{
    const qint64 ms = MSecsFrom(a, b);
    if (ms >= 0)
        return qint32(1000 - ms % 1000);
    // Before b the count falls as a nears b, stays 0 through b, and then rises.
    const qint64 before = -ms;
    const qint64 seconds = SecondsBetween(a, b);
    const qint64 wait = seconds == 0 ? before + 1000 : before - seconds * 1000 + 1;
    return qint32(std::min<qint64>(wait, std::numeric_limits<qint32>::max()));
}

TDateTime TSystemClock::Now() const
{
    return DateTimeFromLocal(QDateTime::currentDateTime());
}
