// The zooms of a document's view, as the keyins, commands and members of the families do them; each
// keeps VIEWCTR and VIEWSIZE of the document in step and writes a journal line "view X Y W H".
#pragma once

#include "cadsim/model/Drawing.h"
#include "cadsim/model/Journal.h"

namespace cadsim {

// The view shows the box of two corners.
void ZoomToWindow(Document& d, Journal& journal, const Point3& a, const Point3& b);
// The view centred on the point; a height of 0 keeps the view's height.
void ZoomToCenter(Document& d, Journal& journal, const Point3& center, double height = 0);

} // namespace cadsim
