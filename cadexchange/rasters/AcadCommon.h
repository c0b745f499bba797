// What the AutoCAD and IntelliCAD raster routes share: the path check before a request, the image's
// origin as the CAD gives it, and the note of the image the CAD added last.
#pragma once

#include "cadlink/CadBackend.h"
#include "platform/os/Variant.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace rasters::acad {

// Whether the path can go on every route of the family: the rule of a command-line string, the strictest
// of them (no control character, no double quote, Windows-1250). A refusal is logged.
bool RequestablePath(const QString& path);
// The image's insertion corner: y easting, x northing (a point object with IcadPointObjects, else an array).
void ReadImageOrigin(const Variant& image, double& y, double& x);
// AcHandle := the handle of the model space's last item when it is an image, else empty.
void NoteImageHandle(TRas& ras);
// Runs a program that writes its answer file and then "OK" into a marker, and waits for the marker's
// content under the caption (the marker exists from the start: UniqueTempFileName makes it). The
// answer's lines, both files deleted; nullopt when the CAD did not finish.
std::optional<QStringList> RunAnsweringLisp(const std::function<QString(const QString& answer, const QString& marker)>& program,
                                            const QString& caption);
// The file's lines, the file deleted; empty when it is missing.
QStringList TakeLines(const QString& path);

} // namespace rasters::acad
