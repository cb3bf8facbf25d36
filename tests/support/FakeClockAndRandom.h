#pragma once

#include "DateTime.h"
#include "RandomSource.h"

#include <QList>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>

// A clock the test moves by hand, and which can be told to fail once.
class TFakeClock final : public TClock
{
public:
    TDateTime Value = 46000.5; // some day at noon
    // Thrown from the next reading; spent by it, hence mutable.
    mutable std::function<void()> FailNext;

    TDateTime Now() const override
    {
        if (FailNext) {
            const auto fail = std::exchange(FailNext, nullptr);
            fail();
        }
        return Value;
    }
    void AddSeconds(double seconds) { Value += seconds / 86400.0; }
};

// Hands out scripted draws and records the bound asked for each. Once the
// script is spent it draws Spare where one is set (0 scrambles with no
// presses); without one it stops the test, since a scramble that wants more
// draws than scripted would loop for ever.
class TScriptedRandom final : public TRandomSource
{
public:
    QList<int> Draws;
    QList<int> Bounds;
    std::optional<int> Spare;

    int Random(int n) override
    {
        Bounds.append(n);
        if (Draws.isEmpty()) {
            if (!Spare)
                qFatal("random source ran out of scripted draws");
            return *Spare;
        }
        const int value = Draws.takeFirst();
        if (value < 0 || value >= n)
            qWarning("scripted draw %d is outside 0…%d", value, n - 1);
        return value;
    }
};
