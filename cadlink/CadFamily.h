// The CAD family a platform code belongs to, for the routines whose work differs by family.
#pragma once

#include "cadlink/CadLinkState.h"

// AutoCAD R14, AutoCAD and the IntelliCAD family: one object model and one command line.
inline bool IsAcadFamily(int32_t type)
{
    return type == cadAcadR14 || type == cadAcad || type == cadIcad;
}
