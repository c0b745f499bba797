// A point of MicroStation's object model (Point3d) as the automation layer carries it.
#pragma once

#include "platform/os/Variant.h"

namespace hookplane {

inline Variant UstnPoint(double x, double y, double z)
{
    return Variant(VariantArray::FromList({Variant(x), Variant(y), Variant(z)}));
}

} // namespace hookplane
