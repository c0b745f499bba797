/*
 * Takes a raster's placement from the ".geo" side file: three corners are parsed into local arrays
 * first, and the record is written only once no number was invalid.
 */
#include "calibration/GeoFile.h"

#include "calibration/SideFiles.h"
#include "core/FileBounds.h"
#include "core/MyUtls.h"
#include "core/VtGeometry.h"

int ReadGeoFile(TRas& Ras)
{
    const QString name = FindSideFile(PathNoExt(Ras.FilePath) + ".geo");
    QString text;
    if (name.isEmpty() || !ReadBoundedText(name, bounds::kSideFile, text))
        return 0;
    // Line 5: lower-left corner, line 6: upper-left, line 8: lower-right; easting, northing each.
    StrictNumberReader reader(text);
    double e[3] = {}, n[3] = {};
    reader.SkipLines(4);
    for (int corner = 0; corner < 3; ++corner) {
        if (corner == 2)
            reader.SkipLines(1);
        for (double* v : {&e[corner], &n[corner]})
            if (reader.Next(*v) == StrictNumberReader::Read::Invalid)
                return 0; // a number missing at the end of the file stays 0
        reader.RestOfLine();
    }
    Ras.x = n[0];
    Ras.y = e[0];
    // Corner 0 is the common origin: corner 1 gives the left side, corner 2 the lower side and its
    // angle. A lower-right corner due east has a northing difference of 0, hence no rotation.
    Ras.dimx = Distance2D(n[0], e[0], n[1], e[1]);
    Ras.dimy = Distance2D(n[0], e[0], n[2], e[2]);
    Ras.Rotation = ArcTangent2(n[2] - n[0], e[2] - e[0]);
    return Ras.x != 0 && Ras.y != 0 && Ras.dimx > 0 && Ras.dimy > 0 ? 1 : 0;
}
