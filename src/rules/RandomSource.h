#pragma once

#include <random>

class TRandomSource
{
public:
    virtual ~TRandomSource() = default;
    // A whole number drawn uniformly from 0 … n − 1.
    virtual int Random(int n) = 0;
};

// The program's one generator. It is seeded once, by Randomize() at start-up.
class TSystemRandom final : public TRandomSource
{
public:
    void Randomize();
    int Random(int n) override;

private:
    std::mt19937 FEngine;
};
