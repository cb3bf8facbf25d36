#pragma once

#include <QDateTime>

// A date-time value counts days since 1899-12-30; its fraction is the local
// time of day. Grid files never hold one, only the clock of a game does.
using TDateTime = double;

TDateTime DateTimeFromLocal(const QDateTime &local);

// Whole seconds between two date-time values, either way round. Each is
// rounded to the millisecond first, so 59.9 s read as 59.
qint32 SecondsBetween(TDateTime a, TDateTime b);

// How long, in milliseconds from a, until SecondsBetween(a, b) next gives
// another count as a runs on with the clock: counting up after b, down
// towards it before b. At least 1.
qint32 MSecsToNextSecond(TDateTime a, TDateTime b);

class TClock
{
public:
    virtual ~TClock() = default;
    // The current local date and time, to the millisecond.
    virtual TDateTime Now() const = 0;
};

class TSystemClock final : public TClock
{
public:
    TDateTime Now() const override;
};
