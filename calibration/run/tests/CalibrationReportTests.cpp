/*
 * Checks the text of the calibration report and where it is written. The fixture fills CalState
 * and the control-point table by hand, so no fit is run; WriteCalibrationReport then turns them
 * into lines and writes them to the file named by ReportPath. That path also decides how the file
 * is treated: one set beforehand collects reports, an empty one leads to a temporary file that the
 * next report replaces.
 */
#include "calibration/run/CalibrationReport.h"

#include "calibration/tests/CalibrationTestSupport.h"
#include "core/MyUtls.h"
#include "platform/os/TempFolder.h"

#include <QFile>

namespace {

using caltest::CalibrationTest;

// The lines end in CRLF and are compared byte for byte. Raster coordinates are printed as whole
// pixels with halves going to the even neighbour: 100.5 gives 100, 99.5 gives 100 and 101.5 gives
// 102.
const char* const Golden =
    "RAPORT Z KALIBRACJI RASTRA\r\n"
    "==========================\r\n"
    "\r\n"
    "Raster źródłowy:\r\n"
    "/data/scan.tif\r\n"
    "Raster skalibrowany:\r\n"
    "/data/scan_cal.tif\r\n"
    "\r\n"
    "Metoda transformacji:\r\n"
    " afiniczna (general affine)\r\n"
    " Zastosowano poprawki Hausbrandta\r\n"
    "\r\n"
    "Parametry transformacji\r\n"
    "a0=1.000, a1=2.0000000, a2=3.0000000\r\nb0=4.000, b1=5.0000000, b2=6.0000000\r\nmx=0.010, my=0.020, mt=0.022\r\n"
    "\r\n"
    "Punkty wpasowania\r\n"
    "+-----------+--------+--------+----------------+----------------+---------+---------+---------+\r\n"
    "| nr punktu |x rastra|y rastra|   x projektu   |   y projektu   | odch. x | odch. y | odch. xy|\r\n"
    "+-----------+--------+--------+----------------+----------------+---------+---------+---------+\r\n"
    "|         1 |    100 |    100 |      10350.250 |      20050.000 |   0.001 |  -0.002 |   0.002 |\r\n"
    "|PUNKT-DLUGI-12 |    102 |    700 |123456789012.500 |     -20250.100 |   0.000 |   0.000 |   0.000 |\r\n"
    "|           |      0 |        |          0.000 |                |         |         |         |\r\n"
    "+-----------+--------+--------+----------------+----------------+---------+---------+---------+\r\n";

class CalibrationReport : public CalibrationTest {
protected:
    void SetUp() override
    {
        CalibrationTest::SetUp();
        destination.FilePath = "/data/scan_cal.tif";
        TCalibrationState& s = CalState();
        s.DestinationRaster = &destination;
        s.CalMethod = cmGeneralAffine;
        s.UseHausbrandt = true;
        s.ParameterText = "a0=1.000, a1=2.0000000, a2=3.0000000\r\nb0=4.000, b1=5.0000000, b2=6.0000000\r\n"
                          "mx=0.010, my=0.020, mt=0.022";
        auto& t = host.table;
        // A decimal comma is read like a point: 99,5 is printed as 100.
        const int first = t.AddRow("1", "100.5", "99,5", "10350.25", "20050");
        t.SetCells(cpcDevX, first, "0.001");
        t.SetCells(cpcDevY, first, "-0.002");
        t.SetCells(cpcDevXY, first, "0.0022");
        const int unused = t.AddRow("U", "1", "1", "1", "1");
        t.SetUsed(unused, false);
        // Without a raster X the row is left out of the report, just as the unused row before it.
        t.AddRow("E", "", "1", "1", "1");
        // Texts longer than their column widen it in their own line only.
        const int wide = t.AddRow("PUNKT-DLUGI-12", "101.5", "700", "123456789012.5", "-20250.1");
        for (int col = cpcDevX; col <= cpcDevXY; ++col)
            t.SetCells(col, wide, "0");
        // With a raster X and a project X the row is listed, and its empty cells stay blank. -0.4
        // is printed as 0, without a minus sign.
        t.AddRow("", "-0.4", "", "0", "");
    }

    QByteArray ReadReport() const
    {
        QFile file(CalState().ReportPath);
        // A file that cannot be opened reads as empty, which no comparison with the report text
        // can match.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TRas destination;
};

TEST_F(CalibrationReport, GoldenLines)
{
    ASSERT_TRUE(WriteCalibrationReport());
    EXPECT_EQ(ReadReport(), QByteArray(Golden));
}

// The mid(3, ...) calls skip the title, its underline and the blank line. Without a destination
// the source stands alone; without a source the destination's path is shown under both headings.
TEST_F(CalibrationReport, RastersShown)
{
    TCalibrationState& s = CalState();
    s.DestinationRaster = nullptr;
    QStringList lines = CalibrationReportLines(s, host.table);
    EXPECT_EQ(lines.mid(3, 3), (QStringList{QString::fromUtf8("Raster źródłowy:"), "/data/scan.tif", ""}));
    s.SourceRaster = nullptr;
    s.DestinationRaster = &destination;
    lines = CalibrationReportLines(s, host.table);
    EXPECT_EQ(lines.mid(3, 4), (QStringList{QString::fromUtf8("Raster źródłowy:"), "/data/scan_cal.tif",
                                            "Raster skalibrowany:", "/data/scan_cal.tif"}));
    s.DestinationRaster = nullptr;
    lines = CalibrationReportLines(s, host.table);
    EXPECT_EQ(lines.mid(3, 2), (QStringList{QString::fromUtf8("Raster źródłowy:"), ""}));
    s.UseHausbrandt = false;
    EXPECT_FALSE(CalibrationReportLines(s, host.table).join('\n').contains("Hausbrandta"));
}

TEST_F(CalibrationReport, ReportElsewhereCollectsRuns)
{
    CalState().ReportPath = tree.file("reports.txt");
    tree.write("reports.txt", "earlier\r\n");
    ASSERT_TRUE(WriteCalibrationReport());
    ASSERT_TRUE(WriteCalibrationReport());
    // A blank line goes between the reports; the text that was there stays in front.
    EXPECT_EQ(ReadReport(), QByteArray("earlier\r\n\r\n") + Golden + "\r\n" + Golden);
    EXPECT_EQ(CalState().ReportPath, tree.file("reports.txt"));
}

TEST_F(CalibrationReport, TemporaryReportIsReplaced)
{
    ASSERT_TRUE(WriteCalibrationReport());
    const QString first = CalState().ReportPath;
    EXPECT_TRUE(first.startsWith(os::PrivateTempDir()));
    ASSERT_TRUE(WriteCalibrationReport());
    const QString second = CalState().ReportPath;
    // The temporary name may be the same or a new one, but a former file under another name must
    // be gone.
    EXPECT_TRUE(second == first || !QFile::exists(first));
    EXPECT_EQ(ReadReport(), QByteArray(Golden));
}

TEST_F(CalibrationReport, UnwritableReportLeavesTheFormerFile)
{
    CalState().ReportPath = tree.file("missing-folder/report.txt");
    EXPECT_FALSE(WriteCalibrationReport());
    EXPECT_FALSE(QFile::exists(CalState().ReportPath));

    // A read-only folder keeps an earlier collection as it was.
    const QString kept = tree.write("locked/report.txt", "earlier\r\n");
    QFile::setPermissions(tree.file("locked"), QFile::ReadOwner | QFile::ExeOwner);
    CalState().ReportPath = kept;
    const bool written = WriteCalibrationReport();
    // Restored before the checks, since the skip leaves the test early and a locked folder could
    // not be cleared away.
    QFile::setPermissions(tree.file("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (written)
        GTEST_SKIP() << "the folder stays writable (running as root)";
    EXPECT_EQ(tree.read("locked/report.txt"), QByteArray("earlier\r\n"));
}

} // namespace
