/*
 * ForgetPlatform puts CadType back to its initial 0 through the reference from
 * WritableCadPlatform.
 */
#pragma once

#include <cstdint>

struct CadLinkPlatform {
    int32_t CadType = 0;
};
CadLinkPlatform& WritableCadPlatform();

inline void ForgetPlatform()
{
    WritableCadPlatform().CadType = 0;
}
