// Bit tests of flag bytes and the bit order of 1-bit bitmap rows.
#pragma once

#include <cstdint>

// Whether bit `bit` (0 = least significant) of the value is set; false for a bit outside 0..7.
bool IsBitSet(uint8_t value, int bit);

// Clears bit 7 - n: n counts from the most significant bit, as pixels lie in a row of a 1-bit
// bitmap (n = 0 clears 128, n = 7 clears 1). An n outside 0..7 changes nothing.
void ClearBit(uint8_t& value, int n);
