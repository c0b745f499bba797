// MicroStation's element type numbers for the drawing's elements, shared by the BASIC library and the
// V8 object model.
#pragma once

#include "cadsim/model/Drawing.h"

namespace cadsim {

// The element's MicroStation type: its own number, else the one its type name stands for (0: none).
int UstnTypeOf(const Element& e);
// Complex headers: elements with components, cells, text nodes, complex chains and shapes.
bool UstnIsHeader(const Element& e, int type);

} // namespace cadsim
