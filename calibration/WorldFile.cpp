/*
 * Converts between a raster record's georeference and the six numbers of a world file. Saving
 * turns the record into pixel steps and the centre of the upper-left pixel; reading turns them
 * back into side lengths, a corner and an angle. Before saving, a file already there is read into
 * a scratch record and compared. In the record, y holds the easting, x the northing, and dimy is
 * the length along the width.
 */
#include "calibration/WorldFile.h"

#include "calibration/ImageSize.h"
#include "calibration/SideFiles.h"
#include "core/FileBounds.h"
#include "core/MyUtls.h"
#include "core/VtGeometry.h"
#include "core/_Funkcje.h"
#include "core/vtDebug.h"

#include <QFileInfo>

#include <cmath>

QString WorldFileName(const QString& RasterPath)
{
    // The keys are upper case to match UpperExtension; scan.jpeg gives scan.jgw.
    static const struct {
        const char* raster;
        const char* world;
    } table[] = {
        {"TIF", "tfw"}, {"TIFF", "tfw"}, {"BMP", "bpw"}, {"XIF", "xfw"}, {"GIF", "gfw"}, {"JPG", "jgw"},
        {"JPEG", "jgw"}, {"PCX", "pxw"}, {"DCX", "dxw"}, {"PNG", "pgw"}, {"RS", "rsw"},  {"TGA", "taw"},
        {"P", "pw"},     {"A", "aw"},
    };
    const QString ext = UpperExtension(RasterPath);
    if (ext.isEmpty())
        return {};
    for (const auto& row : table)
        if (ext == QLatin1String(row.raster))
            return PathNoExt(RasterPath) + u'.' + QLatin1String(row.world);
    return {};
}

namespace {

// A world-file number: fixed notation from 18 significant digits, zeros after them. FloatToTextFixed
// gives at most 20 decimals; the lines with 30 get zeros for the last ten, which drops digits only
// below 1e-20.
QString WorldFileNumber(double value, int decimals)
{
    return FloatToTextFixed(value, decimals);
}

} // namespace

QStringList WorldFileLines(const TRas& Ras)
{
    const double c = std::cos(Ras.Rotation), s = std::sin(Ras.Rotation);
    // Ground size of one pixel, so Width and Height must not be zero: dimy 500 over 1000 columns
    // gives px 0.5. Without rotation the first line is px and the fourth -py, as rows run
    // downwards.
    const double px = Ras.dimy / Ras.Width, py = Ras.dimx / Ras.Height;
    // The format places the centre of the upper-left pixel.
    double northing = 0, easting = 0;
    PixelToWorld(Ras, 0.5, 0.5, northing, easting);
    return {WorldFileNumber(px * c, 30), WorldFileNumber(px * s, 30), WorldFileNumber(py * s, 30),
            WorldFileNumber(-py * c, 30), WorldFileNumber(easting, 10), WorldFileNumber(northing, 10)};
}

int SaveWorldFile(TRas& Ras, QString* refusal)
{
    const QString name = WorldFileName(Ras.FilePath);
    if (name.isEmpty() || !HasRasterGeometry(Ras))
        return 0;
    if (!FindSideFile(name).isEmpty()) {
        TRas old;
        // With a positive size copied, RasterSize answers from the record and the image is not
        // opened.
        old.Width = Ras.Width;
        old.Height = Ras.Height;
        old.FilePath = Ras.FilePath;
        QString refused;
        if (ReadWorldFile(old, &refused) == 1 && SameGeoref(Ras, old))
            return 2;
        // Only a refusal stops the save; a file that is malformed or differs is overwritten below.
        if (!refused.isEmpty()) {
            if (refusal)
                *refusal = refused;
            return 0;
        }
    }
    if (!WriteSideFile(name, WorldFileLines(Ras))) {
        DebugLog("SaveWorldFile: cannot write " + name);
        return 0;
    }
    return 1;
}

namespace {

// Width and height of the raster: the record's, the loaded bitmap's, the header's, or the loaded file's.
bool RasterSize(const TRas& Ras, int& width, int& height)
{
    // The sources go from cheap to costly: the image is loaded whole only when its header gives no
    // size.
    width = Ras.Width;
    height = Ras.Height;
    if (width > 0 && height > 0)
        return true;
    if (Ras.Image0 && !Ras.Image0->IsNull()) {
        width = Ras.Image0->Width();
        height = Ras.Image0->Height();
        return width > 0 && height > 0;
    }
    if (GetImageSize(Ras.FilePath, width, height))
        return true;
    Bitmap bitmap;
    TIMG_FILE_INFO info;
    if (LoadImageFile(bitmap, Ras.FilePath, info) != imgcvt::Done || bitmap.IsNull())
        return false;
    width = bitmap.Width();
    height = bitmap.Height();
    return width > 0 && height > 0;
}

} // namespace

int ReadWorldFile(TRas& Ras, QString* refusal)
{
    const QString name = FindSideFile(WorldFileName(Ras.FilePath));
    if (name.isEmpty())
        return 0;
    int width = 0, height = 0;
    if (!RasterSize(Ras, width, height))
        return 0;
    QString text;
    if (!ReadBoundedText(name, bounds::kSideFile, text, refusal))
        return 0;
    StrictNumberReader reader(text);
    QString first = reader.RestOfLine();
    RemoveSpaces(first);
    // The first line is read as people type numbers, but it must hold one.
    double v[6] = {};
    if (!TextToFiniteFloat(first, v[0]))
        return 0;
    for (int i = 1; i < 6; ++i) {
        if (reader.Next(v[i]) != StrictNumberReader::Read::Number)
            return 0;
        // Drops whatever follows the number on its line.
        reader.RestOfLine();
    }
    const double A = v[0], D = v[1], B = v[2], E = v[3], C = v[4], F = v[5];
    const double dimy = std::sqrt(A * A + D * D) * width, dimx = std::sqrt(B * B + E * E) * height;
    // From the upper-left pixel's centre, height - 0.5 rows down and half a column back reach the
    // lower-left corner. With height 100, A 2, E -2, B and D 0, C 1001 gives y 1000 and F 5199
    // gives x 5000.
    const double y = C + B * (height - 0.5) - A / 2, x = F + E * (height - 0.5) - D / 2;
    // Undoes B = py * s and E = -py * c of WorldFileLines; the angle comes from the row step
    // alone.
    const double rotation = -ArcTangent2(-B, -E);
    // Finite numbers can still overflow, as 1e200 squared does, so this comes before the first
    // field is assigned.
    for (const double value : {dimx, dimy, x, y, rotation})
        if (!std::isfinite(value))
            return 0;
    Ras.Width = width;
    Ras.Height = height;
    Ras.dimy = dimy;
    Ras.dimx = dimx;
    Ras.y = y;
    Ras.x = x;
    Ras.Rotation = rotation;
    Ras.Afinity = 0;
    return 1;
}
