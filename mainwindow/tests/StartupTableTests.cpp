/*
 * Checks the parsing of the start-up command line and the computing of raster extents against
 * tables of inputs and expected results. Each test walks its rows and names the current one in a
 * SCOPED_TRACE. Neither needs a window, a CAD or a file on disk, since the parser receives its
 * file check as a function.
 */
#include "QtPrinting.h"
#include "mainwindow/rasters/placement/RasterPlacement.h"
#include "mainwindow/batch/language/StartCommandLine.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    const char* name;
    QStringList parameters;
    const char* batch;
    bool noCad;
    int cadType;
    int cadVersion;
    // True in exactly the rows where cadType is -1, that is, where neither a CAD code nor a
    // leading batch file settled the CAD.
    bool switches;
};

TEST(StartCommandLine, Table)
{
    const auto exists = [](const QString& p) { return p.endsWith(u".txt"); };
    // Only names ending in .txt exist here. A lone typo.dat is still kept as the batch path, but
    // gone.dat followed by an existing b.txt is passed over.
    const CommandLineCase cases[] = {
        {"none", {}, "", false, -1, 0, true},
        {"batch_first", {"a.txt"}, "a.txt", true, 0, 0, false},
        {"both_files_first_wins", {"a.txt", "b.txt"}, "a.txt", true, 0, 0, false},
        {"code_and_batch", {"uStN", "b.txt"}, "b.txt", false, 2, 0, false},
        {"missing_first_file", {"gone.dat", "b.txt"}, "b.txt", false, -1, 0, true},
        {"acad", {"acad"}, "", false, 12, 0, false},
        {"icad", {"ICAD"}, "", false, 21, 0, false},
        {"tcad", {"TCAD"}, "", false, 31, 0, false},
        {"dcad", {"DCAD"}, "", false, 41, 0, false},
        {"cord", {"Cord"}, "", false, 60, 0, false},
        {"ustn7", {"USTN7"}, "", false, 1, 0, false},
        {"ustnxm", {"ustnxm"}, "", false, 2, 201, false},
        {"switches", {"/cad:12"}, "", false, -1, 0, true},
        {"switches_any_case", {"/RECENTHPAPP"}, "", false, -1, 0, true},
        {"missing_batch_file", {"typo.dat"}, "typo.dat", true, 0, 0, false},
        {"missing_batch_file_absolute", {"/no/such/batch.dat"}, "/no/such/batch.dat", true, 0, 0, false},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TStartCommandLine r = ParseStartCommandLine(c.parameters, exists);
        EXPECT_EQ(r.BatchPath, QString::fromLatin1(c.batch));
        EXPECT_EQ(r.NoCad, c.noCad);
        EXPECT_EQ(r.CadType, c.cadType);
        EXPECT_EQ(r.CadVersion, c.cadVersion);
        EXPECT_EQ(r.UseCadSwitches, c.switches);
    }
}

// dimx is the extent along the image's height and dimy the one along its width.
struct ExtentCase {
    const char* name;
    double width, height, pixelSize;
    bool square;
    int imageWidth, imageHeight;
    double xdpi;
    double dimx, dimy;
};

TEST(RasterExtents, PixelSizeCases)
{
    const double at300 = 1000 * 0.0254 / 300;
    // Zero means not given. A negative pixel size is still to be divided by the dpi: 500 * 0.0254
    // = 12.7, over the file's 200 dpi, is 0.0635, so 1000 rows make 63.5; a file without
    // resolution counts as 300. Square pixels take the smaller fit: 100 by 50 over 1000 by 1000
    // pixels gives 0.05 each, hence 50 by 50.
    const ExtentCase cases[] = {
        {"print_300_scale_1000", 0, 0, at300, true, 2000, 1000, 0, 1000 * at300, 2000 * at300},
        {"default_dpi_file_without_resolution", 0, 0, -(500 * 0.0254), true, 2000, 1000, 0, 1000 * 500 * 0.0254 / 300,
         2000 * 500 * 0.0254 / 300},
        {"default_dpi_from_the_file", 0, 0, -(500 * 0.0254), true, 2000, 1000, 200, 1000 * 500 * 0.0254 / 200,
         2000 * 500 * 0.0254 / 200},
        {"height_typed", 0, 100, 0, true, 2000, 1000, 0, 100, 200},
        {"picked_rectangle_square", 100, 50, 0, true, 1000, 1000, 0, 50, 50},
        {"picked_rectangle_kept", 100, 50, 0, false, 1000, 1000, 0, 50, 100},
        {"width_typed", 300, 0, 0, true, 300, 600, 0, 600, 300},
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TRasterExtents e = RasterExtents(c.width, c.height, c.pixelSize, c.square, c.imageWidth, c.imageHeight, c.xdpi);
        EXPECT_NEAR(e.dimx, c.dimx, 1e-9);
        EXPECT_NEAR(e.dimy, c.dimy, 1e-9);
    }
}

} // namespace
