// What the AutoCAD and IntelliCAD raster routes share: the path check before a request, the image's
// origin as the CAD gives it, and the note of the image the CAD added last.
#pragma once

#include "cadlink/CadBackend.h"
#include "platform/os/Variant.h"

#include <QString>
#include <QStringList>

namespace rasters::acad {

// Whether the path can go on every route of the family: the rule of a command-line string, the strictest
// of them (no control character, no double quote, Windows-1250). A refusal is logged.
bool RequestablePath(const QString& path);
// The image's insertion corner: y easting, x northing (a point object with IcadPointObjects, else an array).
void ReadImageOrigin(const Variant& image, double& y, double& x);
// AcHandle := the handle of the model space's last item when it is an image, else empty.
void NoteImageHandle(TRas& ras);
// The file's lines, the file deleted; empty when it is missing.
QStringList TakeLines(const QString& path);

} // namespace rasters::acad
