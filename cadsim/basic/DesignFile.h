// The active document as MicroStation's design file: element type numbers, file positions and sizes,
// levels, components, and the elements a set or a locate names.
#pragma once

#include "cadsim/model/Drawing.h"

#include <map>
#include <optional>
#include <vector>

namespace cadsim::basic {

// An element of the design file: a top-level element and the path to one of its components.
struct ElementRef {
    int top = -1;             // index into the document's elements
    std::vector<size_t> path; // component indexes, outermost first; empty: the element itself
};

class DesignFile {
public:
    explicit DesignFile(Drawing& drawing) : drawing_(drawing) {}

    Document* Doc() { return drawing_.Active(); }
    const Element* Get(const ElementRef& ref);
    const Element* Top(int index);

    // The first top-level element of the model at the file position or after it, or -1.
    int At(int64_t filePos, int model);
    // The bytes from the element to the next one of its model (512 for the last).
    int64_t SizeOf(int index);
    // A component's file position: its header's plus four bytes per component before it.
    int64_t PositionOf(const ElementRef& ref);

    // The element a selection or a locate names: its handle, element id or file position.
    std::optional<ElementRef> Find(const QString& name);

    // The level number: the layer when it is a number, else its place among the layers (from 1).
    int LevelOf(const Element& e);

    // MicroStation's element type of an element of the drawing.
    static int TypeOf(const Element& e);
    // Types that carry a vertex list, an origin, a rotation; complex headers.
    static bool HasVertices(int type);
    static bool HasOrigin(int type);
    static bool IsHeader(const Element& e, int type);

private:
    void Refresh();

    Drawing& drawing_;
    int serial_ = -1;
    size_t count_ = 0;
    std::map<int, std::vector<int>> byModel_; // top-level indexes sorted by file position
    std::map<QString, int> levels_;
};

} // namespace cadsim::basic
