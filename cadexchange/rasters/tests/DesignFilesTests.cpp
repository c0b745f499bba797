// DesignCAD's macro and drawing file of an attach, line by line, and their writing in Windows-1250.
#include "cadexchange/rasters/DesignFiles.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace family::other;

namespace {

// Pins the exact text that a DesignCAD attach writes. One sample record, chosen so that its
// placement comes out in short round numbers, goes through both line builders, and the macro's
// number format has a table of cases of its own. The last test checks the bytes the file writer
// puts on disk, and that a line it cannot write leaves no file.
TRas Placed()
{
    TRas ras;
    ras.FilePath = QStringLiteral("C:\\maps\\a b.tif");
    ras.x = -2500.25, ras.y = 1.5, ras.dimx = 100, ras.dimy = 0.125;
    ras.Rotation = 1; // not applied by either file
    return ras;
}

TEST(DesignCadReal, TwentyThreeCharactersWithFourExponentDigits)
{
    // The fixed width is a minus or a blank, one digit, the point, 14 digits, E, the exponent's
    // sign and four digits: 1+1+1+14+1+1+4 = 23.
    const std::pair<double, const char*> cases[] = {
        {0, " 0.00000000000000E+0000"},
        {1.5, " 1.50000000000000E+0000"},
        {-2500.25, "-2.50025000000000E+0003"},
        {0.000125, " 1.25000000000000E-0004"},
        {9.999999999999999e9, " 1.00000000000000E+0010"}, // the rounding carries into the exponent
        {-1e-300, "-1.00000000000000E-0300"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DesignCadReal(value).toStdString(), text);
        EXPECT_EQ(DesignCadReal(value).size(), 23);
    }
}

TEST(DesignCadFiles, MacroAndDrawingFileOfAnAttach)
{
    // The second LoadBMP point is the opposite corner, with the record's y first: 1.5 + 0.125 =
    // 1.625 and -2500.25 + 100 = -2400.25.
    const QStringList macro{">SetStartPoint",
                            "{",
                            "<PointXYZ 0.000000000000000e+000,0.000000000000000e+000,0.000000000000000e+000",
                            "}",
                            ">LoadBMP",
                            "{",
                            "<PointXYZ  1.50000000000000E+0000,-2.50025000000000E+0003,0",
                            "<PointXYZ  1.62500000000000E+0000,-2.40025000000000E+0003,0",
                            "<Filename \"C:\\maps\\a b.tif\"",
                            "}"};
    EXPECT_EQ(DesignCadMacroLines(Placed()), macro);
    // Lengths are multiplied by 8 here: 1.5 gives 12, -2500.25 gives -20002, 0.125 gives 1 and 100
    // gives 800. The four corners run round from the lower left.
    const QStringList symbol{"12.0000 -20002.0000 1.0000 800.0000 0 -0.0000 0.0000",
                             "20 0 0 0 0 0",
                             "8.000000, 0.800000",
                             "8.000000",
                             "*",
                             "21 1 0 0 0 0",
                             "90 4 16 0 2 1 0 1 0 0 0 0 0 0",
                             "12.0000 -20002.0000 0",
                             "13.0000 -20002.0000 0",
                             "13.0000 -19202.0000 0",
                             "12.0000 -19202.0000 0",
                             "C:\\maps\\a b.tif"};
    EXPECT_EQ(DesignCadSymbolLines(Placed()), symbol);
}

TEST(DesignCadFiles, WrittenInWindows1250OrNotAtAll)
{
    testsupport::TempTree tree;
    const QString path = tree.file(QStringLiteral("a.d3m"));
    QString why;
    ASSERT_TRUE(WriteDesignCadFile(path, {QStringLiteral("<Filename \"łódź.tif\""), QStringLiteral("}")}, why)) << why.toStdString();
    // The literal is split before d, which is a hex digit and would otherwise join the escape in
    // front of it. Both lines end in CR LF.
    EXPECT_EQ(tree.read(QStringLiteral("a.d3m")), QByteArray("<Filename \"\xb3\xf3" "d\x9f.tif\"\r\n}\r\n"));

    // The bad line follows a good one, so a writer that had put out the first line before noticing
    // would leave a file behind and fail the check.
    for (const char* bad : {"a\rb", "a\nb", "\xd0\xb6.tif"}) {
        SCOPED_TRACE(bad);
        const QString other = tree.file(QStringLiteral("b.d3m"));
        why.clear();
        EXPECT_FALSE(WriteDesignCadFile(other, {QStringLiteral("x"), QString::fromUtf8(bad)}, why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(QFile::exists(other));
    }
}

} // namespace
