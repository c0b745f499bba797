/*
 * Writes a raster's placement into its TIFF file and reads it back out, leaving the TIFF work to
 * the tools geotifcp and listgeo. Saving builds a new file in a private folder, lists it with
 * listgeo, compares the corners with the record and only then replaces the raster. Reading runs
 * the same listing and the same parser, so what a save accepts is what a later read will find.
 * Both answer 1 for success and 0 otherwise, with the reasons for a failed tool run going to the
 * debug log.
 */
#include "calibration/GeoTiff.h"

#include "calibration/SideFiles.h"
#include "calibration/RasCadLink.h"
#include "calibration/WorldFile.h"
#include "core/FileBounds.h"
#include "core/MyUtls.h"
#include "core/VtGeometry.h"
#include "core/_Funkcje.h"
#include "core/vtDebug.h"
#include "platform/os/FileLock.h"
#include "platform/os/ProcessRunner.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t GeotifcpTimeoutMs = 30 * 60 * 1000; // large scans take minutes
constexpr int64_t ListgeoTimeoutMs = 2 * 60 * 1000;

bool IsTiff(const QString& path)
{
    const QString ext = UpperExtension(path);
    return ext == "TIF" || ext == "TIFF";
}

// The listing of listgeo for a file, or empty when the tool is missing or fails.
QString ListgeoListing(const QString& tool, const QString& path)
{
    // Stays empty on a failed run or an exception; the parser then finds no corner heading and
    // answers false, so callers need no separate error path.
    QString listing;
    try {
        const QString out = UniqueTempFileName();
        os::RunOptions options;
        options.stdoutFile = out;
        options.stderrFile = "/dev/null";
        options.timeoutMs = ListgeoTimeoutMs;
        const os::RunResult run = os::RunProcess(tool, {path}, options);
        if (run.Finished() && run.exitCode == 0)
            ReadBoundedText(out, bounds::kToolListing, listing);
        else
            DebugLog("listgeo failed on " + path + ": " + run.error);
        QFile::remove(out);
    } catch (const std::exception& e) {
        DebugLog(QString("listgeo: ") + e.what());
    }
    return listing;
}

// The corners of the new file agree with the record's placement (listgeo prints 3 decimals).
bool CornersMatch(const TRas& expected, const TRas& read)
{
    std::array<double, 4> xa, ya, xb, yb;
    RasterCorners(expected, xa, ya);
    RasterCorners(read, xb, yb);
    // dimx is the side from lower left to upper left, so it is divided by Height, and dimy by
    // Width. The larger pixel side sets the tolerance: at 0.5 units per pixel it is 0.002 + 0.005
    // = 0.007, which covers the rounding to 3 decimals plus a hundredth of a pixel.
    const double pixel = std::max(std::abs(expected.dimx / expected.Height), std::abs(expected.dimy / expected.Width));
    const double tolerance = 0.002 + 0.01 * pixel;
    for (int i = 0; i < 4; ++i)
        if (std::abs(xa[i] - xb[i]) > tolerance || std::abs(ya[i] - yb[i]) > tolerance)
            return false;
    return true;
}

} // namespace

// Input for the -g option of geotifcp. The tagged section is left empty because the placement
// comes from the world file given with -e; these keys only declare a projected system in metres.
QStringList GeoTiffMetadataLines()
{
    return {
        "Geotiff_Information:",
        "   Version: 1",
        "   Key_Revision: 1.0",
        "   Tagged_Information:",
        "      End_Of_Tags.",
        "   Keyed_Information:",
        "      GTModelTypeGeoKey (Short,1): ModelTypeProjected",
        "      GeographicTypeGeoKey (Short,1): Unknown-32768",
        "      ProjectedCSTypeGeoKey (Short,1): Unknown-32768",
        "      PCSCitationGeoKey (Ascii,29): \"User defined (Default value)\"",
        "      ProjectionGeoKey (Short,1): Unknown-32768",
        "      ProjCoordTransGeoKey (Short,1): User-Defined",
        "      ProjLinearUnitsGeoKey (Short,1): Linear_Meter",
        "      End_Of_Keys.",
        "   End_Of_Geotiff.",
        "",
        "Projection = -32768 ()",
        "GCS: -32768/(unknown)",
        "Projection Linear Units: 9001/metre (1.000000m)",
    };
}

int SaveGeoTiff(TRas& Ras, TDrawingRasters* drawing)
{
    const QString P = Ras.FilePath;
    if (!IsTiff(P) || !QFileInfo(P).isFile() || !HasRasterGeometry(Ras))
        return 0;
    const QString tool = os::FindTool("geotifcp");
    const QString listgeo = os::FindTool("listgeo");
    if (tool.isEmpty() || listgeo.isEmpty())
        return 0;

    // The drawing is asked to let go only when the file is locked. The flag remembers that it did,
    // so that a raster which was never detached is not attached again at the end.
    const bool detached = drawing && os::IsFileLocked(P) && drawing->DetachRaster(Ras);

    // The user's raster stays where it is: geotifcp reads it and writes the new file into a private folder
    // of ours beside it (the scans folder may be shared), with the side files it reads; the new file
    // replaces P, flushed to the disk, only once the tool has finished well and it carries the placement.
    const QString e = P.mid(P.size() - QFileInfo(P).suffix().size() - 1);
    const QString input = QStringLiteral("input") + e; // names the side files of this run
    const QString output = QStringLiteral("output") + e;
    os::FolderBeside folder(P);
    TRas placement;
    CopyGeoref(Ras, placement);
    // The copy takes the path inside the private folder so that the world file's name is derived
    // from "input"; the caller's record keeps its own path.
    placement.FilePath = folder.FilePath(input);
    const QString worldName = QFileInfo(WorldFileName(placement.FilePath)).fileName();
    const QString metadataName = input + ".nfo";

    int answer = 0;
    if (!folder.IsMade() || !WriteSideFile(folder.FilePath(worldName), WorldFileLines(placement)) ||
        !os::SaveFileAtomically(folder.FilePath(metadataName), os::EncodeLines(GeoTiffMetadataLines(), os::LineEnd::LF))) {
        DebugLog("SaveGeoTiff: cannot write the side files of " + P);
    } else {
        os::RunOptions options;
        options.stdoutFile = "/dev/null";
        options.stderrFile = "/dev/null";
        options.timeoutMs = GeotifcpTimeoutMs;
        options.folderFd = folder.fd();
        const os::RunResult run = os::RunProcess(tool, {"-g", os::FolderBeside::ChildPath(metadataName), "-e",
                                                        os::FolderBeside::ChildPath(worldName), P,
                                                        os::FolderBeside::ChildPath(output)}, options);
        const QString written = folder.FilePath(output);
        TRas read;
        // Starts as a copy of the record because the parser sets only position, sides, rotation
        // and affinity.
        CopyGeoref(Ras, read);
        QString error;
        // Each step runs only when the one before it succeeded: exit code, own output file,
        // corners read back, flush, replacement. Up to that last step P is only read, so an
        // earlier failure leaves the user's raster as it was.
        if (!run.Finished() || run.exitCode != 0) {
            DebugLog(QString("SaveGeoTiff: geotifcp failed (exit %1) %2").arg(run.exitCode).arg(run.error));
        } else if (!folder.HoldsOwnFile(output) || !GeorefFromListgeoListing(ListgeoListing(listgeo, written), read) ||
                   !CornersMatch(Ras, read)) {
            DebugLog("SaveGeoTiff: the georeference written by geotifcp does not read back for " + P);
        } else if (!os::SyncWrittenFile(written, -1, &error) || !os::ReplaceFileWith(written, P, &error)) {
            DebugLog("SaveGeoTiff: cannot replace " + P + ": " + error);
        } else {
            answer = 1;
        }
    }
    // Reached after success and failure alike, since there is no return between the detach and
    // here; an early return added above would leave the drawing without its raster.
    if (detached)
        drawing->AttachRaster(Ras);
    return answer;
}

// The heading must match a whole line and four lines must follow it: a heading at index 10 needs
// at least 15 lines. The record is written only after all four corners were split, so a false
// answer leaves it unchanged.
bool GeorefFromListgeoListing(const QString& listing, TRas& Ras)
{
    const QStringList lines = os::SplitLines(listing);
    const qsizetype at = lines.indexOf("Corner Coordinates:");
    if (at < 0 || at + 4 >= lines.size())
        return false;
    // Upper-left, lower-left, upper-right, lower-right; easting before northing.
    double east[4], north[4];
    for (int i = 0; i < 4; ++i) {
        QString line = lines[at + 1 + i];
        const qsizetype open = line.indexOf(u'(');
        if (open < 0)
            return false;
        line = line.mid(open + 1);
        // A second bracket with geographic coordinates may follow the first. "440720.000,
        // 3751320.000) (117d" becomes "440720.000,3751320.000", a tab and "117d": turning the next
        // opening bracket into a tab keeps the northing apart from what follows, and tokens 1 and
        // 2 are easting and northing.
        RemoveSpaces(line);
        line.remove(u')');
        line.replace(u'(', u'\t').replace(u',', u'\t');
        if (CountTokens(line, 0) < 2)
            return false;
        east[i] = TextToFloat(NthToken(line, 0, 1));
        north[i] = TextToFloat(NthToken(line, 0, 2));
    }
    const int UL = 0, LL = 1, LR = 3;
    Ras.x = north[LL];
    Ras.y = east[LL];
    Ras.dimx = Distance2D(north[LL], east[LL], north[UL], east[UL]);
    Ras.dimy = Distance2D(north[LL], east[LL], north[LR], east[LR]);
    // Measured on the left side, from north, and negated so that counter-clockwise is positive: an
    // upper-left corner due north of the lower-left gives 0, one lying to the north-east gives a
    // negative angle.
    Ras.Rotation = -ArcTangent2(east[UL] - east[LL], north[UL] - north[LL]);
    Ras.Afinity = 0;
    return true;
}

// The record's placement changes only when the answer is 1; another extension, a missing listgeo
// or an unusable listing gives 0.
int ReadGeoTiffCorners(TRas& Ras)
{
    if (!IsTiff(Ras.FilePath))
        return 0;
    const QString tool = os::FindTool("listgeo");
    if (tool.isEmpty())
        return 0;
    return GeorefFromListgeoListing(ListgeoListing(tool, Ras.FilePath), Ras) ? 1 : 0;
}
