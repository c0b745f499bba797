/*
 * Single-bit helpers that check the bit index before shifting by it.
 */
#include "core/Bitwise.h"

bool IsBitSet(uint8_t value, int bit)
{
    return bit >= 0 && bit <= 7 && (value >> bit) & 1u;
}

void ClearBit(uint8_t& value, int n)
{
    if (n >= 0 && n <= 7)
        value = static_cast<uint8_t>(value & ~(0x80u >> n));
}
