// Reloading a raster after its file was edited: the CAD lets go of the file where it must (a detach
// under an undo mark), the new content is written, and the raster comes back and shows it.
#pragma once

#include "cadlink/CadBackend.h"
#include "calibration/RasterRecord.h"

#include <QString>
#include <QStringList>

namespace family {

// What the raster ports of the CAD families share: the one reload flow of every family.
class FamilyRasters : public CadRastersPort {
public:
    // The whole reload over the family's own routes and the link core; answers what ReplaceRasterFile
    // did (Written, NotWritten, Aborted, WriteFailed). The raster is back in the drawing on
    // every path, and the link is closed when this call opened it; an attach writes the world file
    // first with writeWorldFile. The flow shows nothing: its attaches go into `reattached`.
    CadReload ReloadRaster(PRas ras, const QString& newFile, bool saveAsNew, bool allowAbort, bool writeWorldFile,
                           QList<CadReattach>& reattached) override;
};

// The AutoLISP that has an AutoCAD-like CAD read the image definition of that name again, one program
// a line, by the CAD's name and versions; empty when that CAD reloads by a detach and a new attach.
QStringList ImageReloadLisp(const QString& cadName, int cadVersion, float cadVersionNumber, const QString& imageName);

} // namespace family
