/*
 * Sets a document's view to a window or around a centre; both zooms end in Moved, which reads the
 * finished view.
 */
#include "cadsim/model/Views.h"

#include <cmath>

namespace cadsim {

namespace {

void Moved(Document& d, Journal& journal)
{
    const View& v = d.view;
    d.variables.insert(QStringLiteral("VIEWCTR"),
                       Variant(VariantArray::FromList({Variant(v.center.x), Variant(v.center.y), Variant(v.center.z)})));
    d.variables.insert(QStringLiteral("VIEWSIZE"), Variant(v.height));
    journal.Add(QStringLiteral("view %1 %2 %3 %4")
                    .arg(v.center.x, 0, 'f', 6)
                    .arg(v.center.y, 0, 'f', 6)
                    .arg(v.width, 0, 'f', 6)
                    .arg(v.height, 0, 'f', 6));
}

} // namespace

void ZoomToWindow(Document& d, Journal& journal, const Point3& a, const Point3& b)
{
    // The corners may come in either order, as the centre is their mean and fabs drops the sign.
    d.view.center = {(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
    d.view.width = std::fabs(b.x - a.x);
    d.view.height = std::fabs(b.y - a.y);
    Moved(d, journal);
}

void ZoomToCenter(Document& d, Journal& journal, const Point3& center, double height)
{
    if (height > 0) {
        // The ratio must be taken before the height is overwritten: a 300 by 200 view zoomed to
        // height 100 becomes 150 wide.
        const double ratio = d.view.height > 0 ? d.view.width / d.view.height : 1.5;
        d.view.height = height;
        d.view.width = height * ratio;
    }
    d.view.center = center;
    Moved(d, journal);
}

} // namespace cadsim
