// What the AutoCAD and IntelliCAD raster routes share: the image's
// origin as the CAD gives it, and the note of the image the CAD added last.
#pragma once

#include "cadlink/CadBackend.h"
#include "platform/os/Variant.h"

#include <QString>
#include <QStringList>

namespace family::acad {

// The image's insertion corner: y easting, x northing (a point object with IcadPointObjects, else an array).
void ReadImageOrigin(const Variant& image, double& y, double& x);
// AcHandle := the handle of the model space's last item when it is an image, else empty.
void NoteImageHandle(TRas& ras);
// The file's lines, the file deleted; empty when it is missing.
QStringList TakeLines(const QString& path);

} // namespace family::acad
