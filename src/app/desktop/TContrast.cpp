/*
 * Stores a changed flag before signalling, so slots read the new value.
 */
#include "TContrast.h"

TContrast &TContrast::Instance()
{
    static TContrast contrast;
    return contrast;
}

void TContrast::SetHigh(bool high)
{
    if (high == FHigh)
        return;
    FHigh = high;
    emit Changed(high);
}
