/*
 * Maps the type names of a drawing's elements to MicroStation's element numbers, and tells from
 * such a number or from an element's components whether it is a complex header.
 */
#include "cadsim/model/UstnTypes.h"

namespace cadsim {

namespace {

struct TypeName {
    const char* name;
    int type;
};

constexpr TypeName kTypes[] = {
    {"CELL", 2}, {"INSERT", 2}, {"BLOCK", 2}, {"LINE", 3}, {"POINT", 3}, {"LINESTRING", 4}, {"POLYLINE", 4},
    {"LWPOLYLINE", 4}, {"SHAPE", 6}, {"TEXTNODE", 7}, {"CURVE", 11}, {"COMPLEXSTRING", 12}, {"COMPLEXCHAIN", 12},
    {"COMPLEXSHAPE", 14}, {"ELLIPSE", 15}, {"CIRCLE", 15}, {"ARC", 16}, {"TEXT", 17}, {"MTEXT", 17},
    {"POINTSTRING", 22}, {"CONE", 23}, {"DIMENSION", 33}, {"SHAREDCELL", 35}, {"MULTILINE", 36}, {"MLINE", 36},
    {"TAG", 37}, {"RASTER", 90}, {"IMAGE", 90},
};

} // namespace

int UstnTypeOf(const Element& e)
{
    if (e.ustn.type != 0)
        return e.ustn.type;
    // POINT and LINE share type 3, but with more than two points the element counts as a line
    // string, so a LINE of three points answers 4.
    auto typeOf = [&e](const TypeName& t) { return t.type == 3 && e.points.size() > 2 ? 4 : t.type; };
    for (const TypeName& t : kTypes) // the drawing's names are mostly upper case already
        if (e.type == QLatin1String(t.name))
            return typeOf(t);
    // A type that is itself a number, such as "33", is answered as it stands, without the point
    // count rule.
    bool number = false;
    const int n = e.type.toInt(&number);
    if (number)
        return n;
    for (const TypeName& t : kTypes)
        if (e.type.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return typeOf(t);
    return 0;
}

bool UstnIsHeader(const Element& e, int type)
{
    return !e.ustn.components.empty() || type == 2 || type == 7 || type == 12 || type == 14;
}

} // namespace cadsim
