/*
 * Switches drawing mode on and then off, whatever the mode was before.
 */
#pragma once

void SetDrawingMode(bool on);

inline void DetachUnderDrawingMode()
{
    SetDrawingMode(true);
    SetDrawingMode(false);
}
