// Rasters in TurboCAD, DesignCAD and CorelDRAW: TurboCAD's graphics and InsertFile of a DXF image,
// DesignCAD's entities with its macro (.d3m) and drawing (.dc3) files, CorelDRAW's bitmap import.
// The DXF file goes through the model's DXF reader (its bytes taken as any text file's), DesignCAD's
// files through this file's own readers.
#pragma once

#include "cadsim/objects/SimObject.h"

#include <optional>
#include <vector>

namespace cadsim {

// The placement a file gives its raster; nullopt when the file holds none this reader knows.
std::optional<Raster> DxfRaster(const QString& path);
std::optional<Raster> ReadDesignCadMacroImage(const QString& path);
// The drawing file's image in its own units divided by its scale, and its base point, likewise.
struct DesignCadSymbol {
    Raster raster;
    Point3 base;
};
std::optional<DesignCadSymbol> ReadDesignCadSymbol(const QString& path);

// Attaches the raster to the active document (its file locked) and notes it in the journal.
Raster* AttachNotedRaster(SimState& sim, Raster raster);

// TurboCAD: Graphics.Count and Item(i) over the elements and rasters in the order they were made; the
// drawing's InsertFile(path, flags) adds the image of a DXF file whose raster file exists, else nothing.
void AddTurboCadRasterMembers(SimObject& drawing, SimObject& graphics, const std::shared_ptr<SimState>& state,
                              int serial);
// DesignCAD: Entities.Count and Item(i) (from 1) over elements and rasters; the document's
// RunBasicCAD(macro) and File.LoadSymbol(file, ...) at the last command point taken from `points`.
void AddDesignCadEntityMembers(SimObject& entities, const std::shared_ptr<SimState>& state, int serial);
void AddDesignCadRasterMembers(SimObject& document, const std::shared_ptr<SimState>& state, int serial,
                               std::shared_ptr<std::vector<Point3>> points);
// CorelDRAW: the application's CreateStructImportOptions, the layer's ImportEx(path, filter, options)
// whose Finish attaches the bitmap at its pixel size and makes its shape the active one (`active`),
// the shape's SetBoundingBox and Delete.
void AddCorelApplicationRasterMembers(SimObject& application, const std::shared_ptr<SimState>& state);
void AddCorelRasterMembers(SimObject& layer, const std::shared_ptr<SimState>& state, int serial,
                           std::shared_ptr<automation::ObjectPtr> active);

} // namespace cadsim
