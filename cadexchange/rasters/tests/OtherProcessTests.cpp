// TurboCAD, CorelDRAW and DesignCAD rasters against the cadsim program in another process: the
// raster lands at the record's placement, as the program's journal tells, and the detach removes it.
#include "cadexchange/CadRasters.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/rasters/tests/ProcessRig.h"
#include "platform/automation/PublishedWindows.h"

#include <QImage>
#include <cmath>
#include <numbers>

using namespace linktest;

namespace {

// Attaches and detaches a raster in a CAD that runs as a separate process, where the result is
// seen through the program's text journal. Launch has to come first, as it starts the program and
// sets the CAD type. AttachAndDetach then writes the image, attaches it, compares the placement in
// the last matching journal line with the record, and detaches with that same record, because the
// attach noted in it which raster is meant.
class OtherRastersAcross : public ProcessRig {
protected:
    void Launch(const char* family, int32_t cadType)
    {
        StartCadsim(cad, family, tree.write(QStringLiteral("script.txt"), "document C:\\dwg\\plan.dwg\n"));
        CadLinkSetup().platform.CadType = cadType;
        // A trial connection shows that the program answers; it is closed again so that the attach
        // starts without an open link.
        ASSERT_EQ(InitCad(), 1);
        DisconnectCad();
    }
    QStringList Journal() const { return os::SplitLines(JournalText()); }
    // The values of the last journal line that begins with the text: "key=value" words.
    QMap<QString, double> Last(const QString& begin) const
    {
        QMap<QString, double> values;
        for (const QString& line : Journal())
            if (line.startsWith(begin)) {
                // A later match replaces the values of an earlier one, so the second DesignCAD
                // pass does not read the first pass's placement of the same path.
                values.clear();
                for (const QString& word : line.mid(begin.size()).split(u' ', Qt::SkipEmptyParts))
                    if (const qsizetype eq = word.indexOf(u'='); eq > 0)
                        values.insert(word.left(eq), word.mid(eq + 1).toDouble());
            }
        return values;
    }
    TRas Record(double rotation) const
    {
        TRas ras;
        ras.FilePath = tree.file(QStringLiteral("map.png"));
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        EXPECT_TRUE(image.save(ras.FilePath, "PNG"));
        // Over 40 x 20 pixels this gives square pixels of 5 units: 200 / 40 and 100 / 20.
        ras.x = 5601234.125, ras.y = -7458.5, ras.dimx = 100, ras.dimy = 200, ras.Rotation = rotation;
        ras.Width = 40, ras.Height = 20;
        return ras;
    }
    void AttachAndDetach(const QString& placedBy, double rotation)
    {
        TRas ras = Record(rotation);
        ASSERT_EQ(CadAttachRaster(&ras), crDone) << Std(Journal().join(u'\n')) << tree.read(QStringLiteral("link.log")).toStdString();
        const QMap<QString, double> at = Last(placedBy + u' ' + ras.FilePath);
        ASSERT_FALSE(at.isEmpty()) << Std(Journal().join(u'\n'));
        // The axes are swapped between record and CAD: CAD x is the record's y, and the width is
        // its dimy.
        EXPECT_NEAR(at.value(QStringLiteral("x")), ras.y, 1e-6);
        EXPECT_NEAR(at.value(QStringLiteral("y")), ras.x, 1e-6);
        EXPECT_NEAR(at.value(QStringLiteral("width")), ras.dimy, 1e-6);
        EXPECT_NEAR(at.value(QStringLiteral("height")), ras.dimx, 1e-6);
        // A "raster placed" line is held to the four placement values alone; its route is run with
        // rotation 0.
        if (placedBy == u"raster attached") {
            EXPECT_NEAR(at.value(QStringLiteral("rotation")), rotation, 1e-6);
        }
        EXPECT_TRUE(DetachRasterFromDrawing(ras));
        EXPECT_TRUE(Journal().contains(QStringLiteral("raster detached ") + ras.FilePath)) << Std(Journal().join(u'\n'));
        EXPECT_FALSE(CadLink().connection.LinkOpen);
    }
};

TEST_F(OtherRastersAcross, TurboCadRotated)
{
    Launch("TCAD", cadTurbo);
    // About -1.2217 radians, so the sign of the angle is checked as well as its size.
    AttachAndDetach(QStringLiteral("raster attached"), -70 * std::numbers::pi / 180);
}

TEST_F(OtherRastersAcross, CorelDraw)
{
    Launch("CORD", cadCorel);
    AttachAndDetach(QStringLiteral("raster placed"), 0);
}

TEST_F(OtherRastersAcross, DesignCadBothRoutes)
{
    Launch("DCAD", cadDesign);
    for (bool macros : {true, false}) {
        SCOPED_TRACE(macros ? "macro" : "drawing file");
        CadLinkSetup().facts.DesignCadMacrosEnabled = macros;
        AttachAndDetach(QStringLiteral("raster attached"), 0);
    }
}

} // namespace
