// The drawing members of the AutoCAD and IntelliCAD families' object model: entities with their
// properties, the model space's Add members, layers, linetypes, the text style, blocks, undo marks,
// dictionaries with XRecords and extended data. Their command line uses the same helpers.
#pragma once

#include "cadsim/objects/SimObject.h"

#include <optional>

namespace cadsim {

// `at`, where known, is the element's index in its document: a hint that spares a search by handle.
automation::ObjectPtr MakeAcadEntity(const std::shared_ptr<SimState>& state, int serial, const QString& handle,
                                     size_t at = static_cast<size_t>(-1));
// IntelliCAD's point object (Library.CreatePoint).
automation::ObjectPtr MakeAcadPoint(const std::shared_ptr<SimState>& state, const Point3& p);
// IntelliCAD's collection of point objects (Library.CreatePoints).
automation::ObjectPtr MakePointsCollection(const std::shared_ptr<SimState>& state);
void AddAcadModelSpaceMembers(SimObject& space, const std::shared_ptr<SimState>& state, int serial);
void AddAcadDocumentMembers(SimObject& document, const std::shared_ptr<SimState>& state, int serial);
void AddAcadApplicationMembers(SimObject& application, const std::shared_ptr<SimState>& state);

// The value of a drawing variable the document has not set (TEXTSIZE, CLAYER, CECOLOR, CELWEIGHT, CELTYPE).
std::optional<Variant> DrawingVariableDefault(const QString& name);
// A new entity of the type with the document's current layer, colour, lineweight and linetype.
Element NewAcadEntity(const Document& document, const QString& type);
// Adds it to the active document (journalled); its handle, or empty without a document.
QString AddAcadEntity(SimState& sim, Element element);
// The block of that name in the drawing, or one made from a drawing file of that path (".dwg" or
// ".dxf" added when missing, names compared without case); the block's name, empty when neither
// exists. `loaded` tells whether the file was read now.
QString DefineBlock(SimState& sim, Document& document, const QString& nameOrPath, bool* loaded = nullptr);
// Removes what the last closed undo group added; false when there is none.
bool UndoLastGroup(Document& document);
// "_Undo _Mark": remembers the active document's elements and rasters.
void MarkForUndo(SimState& sim);
// "_Undo _Back": the active document as the last mark found it, its rasters attached (and locked) again,
// the mark taken; without a mark, what the last closed group added goes. False when neither exists.
bool UndoBack(SimState& sim);
// The AutoCAD alignment of a vertical and horizontal alignment pair.
int AlignmentOf(int vertical, int horizontal);

} // namespace cadsim
