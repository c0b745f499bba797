// What TurboCAD, DesignCAD and CorelDRAW tell of the drawing's elements: a graphic's type, vertices,
// layer, name and block; an entity's type, points, layer and data object; CorelDRAW's pages, layers
// and shapes with their curves, connectors and texts; each document's selection.
#pragma once

#include "cadsim/objects/SimObject.h"

namespace cadsim {

// The members of the graphic (TurboCAD) or entity (DesignCAD) of the element with that id.
void AddTurboCadGraphicMembers(SimObject& graphic, const std::shared_ptr<SimState>& state, int serial, int64_t id);
void AddDesignCadEntityMembers(SimObject& entity, const std::shared_ptr<SimState>& state, int serial, int64_t id);
// TurboCAD's Selection, the items of DesignCAD's selection, CorelDRAW's ActivePage.Layers and the
// active layer's Shapes.
void AddTurboCadSelection(SimObject& drawing, const std::shared_ptr<SimState>& state, int serial);
void AddDesignCadSelectionItems(SimObject& selection, const std::shared_ptr<SimState>& state, int serial);
void AddCorelActiveLayerShapes(SimObject& activeLayer, const std::shared_ptr<SimState>& state, int serial);
void AddCorelPageLayers(SimObject& page, const std::shared_ptr<SimState>& state, int serial);

} // namespace cadsim
