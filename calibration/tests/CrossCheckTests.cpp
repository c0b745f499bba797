// The fits against tools nobody here wrote: gdaltransform's GCP polynomials, gdal_grid's inverse
// distance interpolation and a numpy least-squares similarity.
#include "calibration/VtTransformations.h"

#include "calibration/tests/ToolRun.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

namespace {

const char* kPython = "/usr/bin/python3";

// Twelve control points: raster pixels (x column, y row) to national-grid coordinates (X northing,
// Y easting), a mildly curved scan with a few centimetres of noise.
TFitPointArray NoisyPoints(int& count)
{
    static const double pixels[12][2] = {{112, 87},   {2410, 140},  {4820, 65},   {160, 1730}, {2390, 1810},
                                         {4700, 1690}, {90, 3420},  {2500, 3390}, {4880, 3460}, {1250, 920},
                                         {3640, 2610}, {1180, 2650}};
    static const double noise[12][2] = {{0.031, -0.012}, {-0.022, 0.018},  {0.007, 0.025},  {-0.015, -0.03},
                                        {0.026, 0.004},  {-0.009, -0.021}, {0.018, 0.011},  {-0.03, 0.016},
                                        {0.012, -0.008}, {-0.004, 0.027},  {0.021, -0.019}, {-0.017, 0.009}};
    // The first element stays zeroed and the twelve points go to indices 1 to 12, the base that
    // the loops and index checks here count from.
    TFitPointArray points{};
    count = 12;
    for (int k = 0; k < count; ++k) {
        const double x = pixels[k][0];
        const double y = pixels[k][1];
        // u and v bring the pixels to roughly -1 to 1: x = 112 gives u = -0.9552 and y = 3460
        // gives v = 0.977. The curved terms below therefore stay below about a metre.
        const double u = (x - 2500) / 2500;
        const double v = (y - 1750) / 1750;
        points[k + 1].RasterX = x;
        points[k + 1].RasterY = y;
        // X falls by about half a metre per pixel row, since rows run down the scan and X runs
        // north. The cubic terms and the noise keep even an order 3 fit from passing exactly
        // through the points. Its ten coefficients per axis leave two of the twelve points over,
        // so the fits are real least-squares problems.
        points[k + 1].MapX = 5512345.25 - 0.5 * y + 0.004 * x + 0.8 * u * v + 0.3 * u * u * u + noise[k][0];
        points[k + 1].MapY = 6543210.75 + 0.5 * x + 0.003 * y - 0.6 * v * v + 0.2 * u * v * v + noise[k][1];
    }
    return points;
}

// Positions to compare at: every control point and a few between them.
std::vector<std::array<double, 2>> Probes(const TFitPointArray& points, int count)
{
    std::vector<std::array<double, 2>> probes;
    for (int k = 1; k <= count; ++k)
        probes.push_back({points[k].RasterX, points[k].RasterY});
    // These positions are not control points, so a fit that matches only at its own points would
    // still be caught.
    for (const auto& p : {std::array<double, 2>{2500, 1750}, {700, 2900}, {4100, 400}, {3333, 3100}})
        probes.push_back(p);
    return probes;
}

// The Helmert fit of the set, which writes its residuals.
bool FitHelmertOf(int count, TFitPointArray& points, double& a, double& b)
{
    double xc, yc, Xc, Yc, angle, scale, mx, my, mt;
    int ok = 0;
    // The points go in by non-const reference because the fit stores ResidualX and ResidualY in
    // them. Tests that need residuals must call this first and must not rebuild the array
    // afterwards.
    FitHelmert(count, points, xc, yc, Xc, Yc, a, b, angle, scale, mx, my, mt, ok);
    return ok == 1;
}

QString Number(double v)
{
    // Seventeen significant digits bring a double back unchanged after printing and reading. With
    // seven digits before the point, ten decimals remain, far finer than the 1e-6 tolerances.
    return QString::number(v, 'g', 17);
}

} // namespace

TEST(CrossCheckTest, PolynomialsAgreeWithGdaltransform)
{
    SKIP_WITHOUT_TOOL("gdaltransform");
    int count = 0;
    TFitPointArray points = NoisyPoints(count);
    const auto probes = Probes(points, count);
    QByteArray input;
    for (const auto& p : probes)
        input += (Number(p[0]) + ' ' + Number(p[1]) + '\n').toLatin1();

    struct Case { int kind; int order; };
    // Kinds 2, 3 and 8 are matched with gdaltransform orders 1, 2 and 3. The numbers are not
    // interchangeable, so a new case needs both.
    for (const Case c : {Case{2, 1}, Case{3, 2}, Case{8, 3}}) {
        double xc, yc, Xc, Yc, mx, my, mt;
        TCoefArray cx{}, cy{};
        int ok = 0;
        FitPolynomial(c.kind, count, points, xc, yc, Xc, Yc, cx, cy, mx, my, mt, ok);
        ASSERT_EQ(ok, 1) << "kind " << c.kind;

        // gdaltransform's -gcp takes pixel, line, easting, northing: our Y, then our X
        QStringList args{"-order", QString::number(c.order)};
        for (int k = 1; k <= count; ++k)
            args << "-gcp" << Number(points[k].RasterX) << Number(points[k].RasterY) << Number(points[k].MapY)
                 << Number(points[k].MapX);
        // The tool answers three numbers per input line: easting, northing and height. Sixteen
        // probes therefore give 48 numbers, and a line that failed to transform shows up in the
        // size check before anything is indexed.
        const std::vector<double> out = Numbers(RunTool("gdaltransform", args, input));
        ASSERT_EQ(out.size(), 3 * probes.size()) << "order " << c.order;
        for (size_t n = 0; n < probes.size(); ++n) {
            double X, Y;
            // ApplyPolynomial needs the kind and the centre values of the same fit that gave cx
            // and cy; mixing them between orders would evaluate a different polynomial.
            ApplyPolynomial(c.kind, xc, yc, Xc, Yc, cx, cy, probes[n][0], probes[n][1], X, Y);
            // X is the northing, the second number of each triple, so probe 2 has its X at out[7]
            // and its Y at out[6]. The height at out[8] is not compared.
            EXPECT_NEAR(X, out[3 * n + 1], 1e-6) << "order " << c.order << " probe " << n;
            EXPECT_NEAR(Y, out[3 * n], 1e-6) << "order " << c.order << " probe " << n;
        }
    }
}

TEST(CrossCheckTest, HausbrandtCorrectionAgreesWithGdalGrid)
{
    SKIP_WITHOUT_TOOL("gdal_grid");
    testsupport::TempTree tree;
    int count = 0;
    TFitPointArray points = NoisyPoints(count);
    double a = 0, b = 0;
    // Both sides interpolate the residuals of this one Helmert fit, so the comparison covers the
    // weighting alone and not the fit.
    ASSERT_TRUE(FitHelmertOf(count, points, a, b));

    QByteArray csv = "x,y,vx,vy\n";
    for (int k = 1; k <= count; ++k)
        csv += (Number(points[k].RasterX) + ',' + Number(points[k].RasterY) + ',' + Number(points[k].ResidualX) +
                ',' + Number(points[k].ResidualY) + '\n')
                   .toLatin1();
    tree.write("residuals.csv", csv);
    // The VRT tells GDAL which CSV columns are the point position. Its layer name has to match the
    // -l argument below, and relativeToVRT makes GDAL look for the CSV beside it.
    const QString source = tree.write(
        "residuals.vrt",
        "<OGRVRTDataSource><OGRVRTLayer name=\"residuals\"><SrcDataSource relativeToVRT=\"1\">residuals.csv"
        "</SrcDataSource><GeometryType>wkbPoint</GeometryType>"
        "<GeometryField encoding=\"PointFromColumns\" x=\"x\" y=\"y\"/></OGRVRTLayer></OGRVRTDataSource>");
    // The script prints the six geotransform numbers first and then the cells row by row. repr of
    // a Python float loses no digits, which the 1e-12 comparison relies on.
    const QString reader = tree.write("dump.py", "import sys\nfrom osgeo import gdal\n"
                                                 "d = gdal.Open(sys.argv[1])\n"
                                                 "print(*d.GetGeoTransform())\n"
                                                 "for v in d.GetRasterBand(1).ReadAsArray().ravel(): print(repr(float(v)))\n");

    for (const char* field : {"vx", "vy"}) {
        const QString grid = tree.file(QString("%1.tif").arg(field));
        // the vectorised single-precision paths are switched off so gdal_grid computes in double
        RunTool("gdal_grid", {"--config", "GDAL_USE_AVX", "NO", "--config", "GDAL_USE_SSE", "NO", "-q", "-zfield", field, "-a",
                              "invdist:power=2.0:smoothing=0.0", "-ot", "Float64", "-txe", "-500", "5500", "-tye",
                              "-400", "3900", "-outsize", "7", "5", "-l", "residuals", source, grid});
        const std::vector<double> out = Numbers(RunTool(kPython, {reader, grid}));
        ASSERT_EQ(out.size(), 6u + 7 * 5) << field;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 7; ++col) {
                // Cell centres come from the grid's own geotransform, so the test does not depend
                // on which end the rows start from. Columns are 6000 / 7 wide with centres from
                // -71.43 to 5071.43, and rows are 860 high with centres from 30 to 3470. None of
                // these centres falls on a control point, where the inverse distance would be
                // infinite.
                const double x = out[0] + (col + 0.5) * out[1] + (row + 0.5) * out[2];
                const double y = out[3] + (col + 0.5) * out[4] + (row + 0.5) * out[5];
                double vx, vy;
                HausbrandtCorrection(count, points, x, y, vx, vy);
                const double ours = std::string(field) == "vx" ? vx : vy;
                // Six geotransform numbers come before the cells, so row 2, column 3 is out[23].
                EXPECT_NEAR(ours, out[6 + row * 7 + col], 1e-12) << field << " at " << x << " " << y;
            }
    }
}

TEST(CrossCheckTest, HelmertAgreesWithNumpySimilarity)
{
    SKIP_WITHOUT_TOOL(kPython);
    testsupport::TempTree tree;
    int count = 0;
    TFitPointArray points = NoisyPoints(count);
    double a = 0, b = 0;
    ASSERT_TRUE(FitHelmertOf(count, points, a, b));

    // X = b x - a y + tX, Y = a x + b y + tY, solved by numpy's least squares on the raw pixels and the
    // targets less a whole-metre offset
    QByteArray data;
    for (int k = 1; k <= count; ++k)
        data += (Number(points[k].RasterX) + ' ' + Number(points[k].RasterY) + ' ' + Number(points[k].MapX) + ' ' +
                 Number(points[k].MapY) + '\n')
                    .toLatin1();
    // Each point gives two equations, so numpy solves 24 rows for the four unknowns in the order
    // b, a, tX, tY. Taking whole metres off the targets changes only tX and tY. It keeps the
    // numbers small, so less precision is lost in the solution.
    const QString script = tree.write(
        "similarity.py",
        "import sys, numpy as np\n"
        "p = np.loadtxt(sys.stdin)\n"
        "x, y, X, Y = p.T\n"
        "X, Y = X - 5512000.0, Y - 6543000.0\n"
        "one, zero = np.ones_like(x), np.zeros_like(x)\n"
        "A = np.vstack([np.column_stack([x, -y, one, zero]), np.column_stack([y, x, zero, one])])\n"
        "s = np.linalg.lstsq(A, np.concatenate([X, Y]), rcond=None)[0]\n"
        "fit = A @ s\n"
        "print(*[repr(float(v)) for v in s])\n"
        "print(*[repr(float(v)) for v in np.concatenate([X, Y]) - fit])\n");
    const std::vector<double> out = Numbers(RunTool(kPython, {script}, data));
    ASSERT_EQ(out.size(), 4u + 2 * count);
    // The first unknown multiplies x in the X equation, which makes it b and not a.
    EXPECT_NEAR(b, out[0], 1e-12);
    EXPECT_NEAR(a, out[1], 1e-12);
    for (int k = 1; k <= count; ++k) {
        // The residual is target less fitted value, and the sign matters here. The twelve X
        // residuals follow the four parameters at out[4] to out[15].
        EXPECT_NEAR(points[k].ResidualX, out[4 + k - 1], 1e-6) << k;
        // The Y residuals follow all the X residuals, so point 1 has its own at out[16].
        EXPECT_NEAR(points[k].ResidualY, out[4 + count + k - 1], 1e-6) << k;
    }
}
