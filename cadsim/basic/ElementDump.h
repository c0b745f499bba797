// The element dump the CAD-side routine library writes from inside MicroStation: the design file's
// elements, components nested, in file order, one item a line (CR LF).
#pragma once

#include "cadsim/model/Drawing.h"

#include <QByteArray>

namespace cadsim::basic {

// The elements of the model (or only the document's selection), each identified by its element id.
QByteArray RoutineElementDump(Drawing& drawing, int model, bool selectionOnly, bool levelNames);

} // namespace cadsim::basic
