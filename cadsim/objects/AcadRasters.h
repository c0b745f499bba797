// The AutoCAD and IntelliCAD families' IMAGE entities: the rasters of the drawing as the object model,
// the "_-image" command, the DXF import and the drawing module's raster macros see them. Every raster
// goes in and out through Drawing::AttachRaster / DetachRaster, so its file stays locked while attached.
#pragma once

#include "cadsim/objects/RasterFiles.h"
#include "cadsim/objects/SimObject.h"

#include <utility>
#include <vector>

namespace cadsim {

// The image definition's name: the file name without folder and extension.
QString ImageDefName(const QString& path);

// Attaches the file with its lower-left corner at `at`, `width` drawing units wide (the height by the
// pixel ratio), rotated counter-clockwise (radians); journalled. nullptr when there is no document or
// the file cannot be read as an image.
Raster* AttachAcadImage(SimState& sim, const QString& path, const Point3& at, double width, double rotation);
// Every raster of the active document without a handle gets one, as its IMAGE entity.
void GiveImageHandles(SimState& sim);
// The active document's raster of the handle; -1 when none.
int ImageIndex(const Document& document, const QString& handle);
// Detaches every image whose definition name matches (without case); how many.
int DetachImagesNamed(SimState& sim, const QString& name);
// Reloads the images of the definition name (journalled); how many.
int ReloadImagesNamed(SimState& sim, const QString& name);

// An IMAGE entity of the object model.
automation::ObjectPtr MakeAcadImage(const std::shared_ptr<SimState>& state, int serial, const QString& handle);
// The model space's AddImage and AddRaster.
void AddAcadImageMembers(SimObject& space, const std::shared_ptr<SimState>& state, int serial);
// The document's Import (a DXF file through our own reader) and Regen.
void AddAcadImageDocumentMembers(SimObject& document, const std::shared_ptr<SimState>& state, int serial);

// Attaches the image of the DXF file (read as Windows-1250) moved by `offset` and scaled by `scale`; false
// when it holds none.
bool PlaceDxfImage(SimState& sim, const QString& dxfPath, const Point3& offset, double scale);

// A block reference to a DXF file that places an image leaves the image when it is exploded.
void ExplodeImageBlock(SimState& sim, const Element& insert);
// The model space in the order the entities were made (by handle): (false, element index) or (true, raster index).
std::vector<std::pair<bool, size_t>> ModelSpaceOrder(const Document& document);

// The drawing module's "AttachRaster" and "DetachRaster" macros (through "Hookplane_in.tmp").
void PlayAcadAttachRaster(SimState& sim, const QString& macro);
void PlayAcadDetachRaster(SimState& sim, const QString& macro);

} // namespace cadsim
