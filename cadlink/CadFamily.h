// The CAD family a platform code belongs to, for the routines and ports whose work differs by family.
#pragma once

#include "cadlink/CadLinkState.h"

// MicroStation V7 and V8; AutoCAD R14, AutoCAD and the IntelliCAD family (one object model and one
// command line); TurboCAD, DesignCAD and CorelDRAW; no CAD or an unknown code.
enum class CadFamily { Ustn, Acad, Other, None };

inline CadFamily FamilyOf(int32_t type)
{
    switch (type) {
    case cadUstn7:
    case cadUstn8: return CadFamily::Ustn;
    case cadAcadR14:
    case cadAcad:
    case cadIcad: return CadFamily::Acad;
    case cadTurbo:
    case cadDesign:
    case cadCorel: return CadFamily::Other;
    default: return CadFamily::None;
    }
}

inline bool IsAcadFamily(int32_t type)
{
    return FamilyOf(type) == CadFamily::Acad;
}

// Whether the link drives MicroStation V8 through its automation objects.
inline bool UstnByAutomation()
{
    const CadLinkState& s = CadLink();
    return s.platform.CadType == cadUstn8 && s.settings.useaxauto;
}
