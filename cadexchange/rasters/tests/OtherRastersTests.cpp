// TurboCAD, CorelDRAW and DesignCAD rasters against the simulated CAD in process: each attach route
// with its results, where the raster lands in the drawing, the identity it notes and the detach that
// finds it again; the operations these CADs do not have.
#include "cadexchange/CadRasters.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "calibration/WorldFile.h"
#include "core/MyUtls.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/FileLock.h"
#include "platform/os/TempFolder.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <cmath>
#include <numbers>

using namespace linktest;

namespace {

// Runs the attach and detach of four routes against a simulated CAD in the same process, so the
// tests can look straight into its drawing. A test picks a route from the table, Start connects it
// and fills the drawing, Record writes an image with a matching record, and the calls under test
// follow. AtPlacement and Names then compare the record with the drawing's raster, while the
// journal, the log and the temporary folder show what else happened. Tests that loop over routes
// set the fixture up anew for each one.
struct Route {
    const char* name;
    const char* profile;
    int32_t cadType;
    bool macros = true; // DesignCAD's macro route
    // Where this is set, the tests attach with a rotation of 30 degrees; the other routes are
    // tried with 0.
    bool rotates = false;
};

// Tests also pick routes by position (0 TurboCAD, 1 CorelDRAW, 2 DesignCAD macro, 3 DesignCAD
// drawing file), so a new route belongs at the end.
const Route kRoutes[] = {
    {"TurboCAD", "turbocad", cadTurbo, true, true},
    {"CorelDRAW", "coreldraw", cadCorel},
    {"DesignCAD macro", "designcad", cadDesign, true},
    {"DesignCAD drawing file", "designcad", cadDesign, false},
};

class OtherRasters : public LinkTest {
protected:
    // Connects, then lets the script fill the drawing or plant a fault, and clears the journal and
    // log last, so that later checks on them see the test's own calls and not the preparation.
    void Start(const Route& r, const QString& script = {})
    {
        Connect(r.profile, r.cadType);
        CadLinkSetup().facts.DesignCadMacrosEnabled = r.macros;
        if (!script.isEmpty()) {
            QString why;
            ASSERT_TRUE(sim->RunScript(script, &why)) << Std(why);
        }
        sim->journal().Clear();
        ClearLog();
    }
    // A 40 x 20 raster file and a record that places it (easting y, northing x).
    TRas Record(const QString& name = QStringLiteral("map.png"), double rotation = 0)
    {
        const QString path = tree.file(name);
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        EXPECT_TRUE(image.save(path, "PNG"));
        TRas ras;
        ras.FilePath = path;
        // Square pixels again: 200 / 40 and 100 / 20 both give 5 units. The sides differ, so a
        // swap of width and height would show.
        ras.x = -2500.25, ras.y = 1500.5, ras.dimx = 100, ras.dimy = 200, ras.Rotation = rotation;
        ras.Width = 40, ras.Height = 20;
        return ras;
    }
    // This refers to the drawing's own list, not to a copy, so an index or element taken before an
    // attach or detach may not hold after it.
    const std::vector<cadsim::Raster>& Rasters() { return sim->drawing().Active()->rasters; }
    // Tests compare this list from before and after a call, which leaves files of other origin out
    // of the question.
    QStringList TempFiles() const { return QDir(os::PrivateTempDir()).entryList(QDir::Files); }
    bool Logged(const QString& text) const { return LogLines().filter(text).size() > 0; }
    // Looks for the name anywhere in a journal line, so a longer member name that contains it
    // would match too.
    bool Called(const char* member) const { return Journal().filter(QLatin1String(member)).size() > 0; }

    // The drawing's raster of the record's file sits at the record's placement, in CAD axes.
    static void AtPlacement(const cadsim::Raster& r, const TRas& ras)
    {
        EXPECT_EQ(r.path, ras.FilePath);
        // The record counts x to the north and y to the east, so x and y change places, and dimy
        // becomes the width and dimx the height.
        EXPECT_NEAR(r.x, ras.y, 1e-6);
        EXPECT_NEAR(r.y, ras.x, 1e-6);
        EXPECT_NEAR(r.width, ras.dimy, 1e-6);
        EXPECT_NEAR(r.height, ras.dimx, 1e-6);
        EXPECT_NEAR(r.rotation, ras.Rotation, 1e-6);
    }
    // The identity the route noted names the drawing's raster.
    static void Names(const TRas& ras, const cadsim::Raster& r, int32_t cadType)
    {
        // The simulated drawing writes handles in hexadecimal, while the record holds a number:
        // "1F" has to equal 31.
        const int64_t id = r.handle.toLongLong(nullptr, 16);
        // The identity lives in a different place per CAD: TurboCAD uses id, DesignCAD an integer
        // in HpHandle, CorelDRAW an object in HpHandle, which can be checked here just for being
        // one.
        if (cadType == cadTurbo)
            EXPECT_EQ(ras.id, id);
        else if (cadType == cadDesign)
            EXPECT_EQ(ras.HpHandle.toInt64(), id);
        else
            EXPECT_TRUE(ras.HpHandle.isObject());
    }
};

TEST_F(OtherRasters, EveryRouteAttachesAtThePlacementAndDetachesWhatItAttached)
{
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        Start(route, QStringLiteral("element LINE points=0,0;1,1"));
        // Taken before the attach, so that a generated file left behind shows as a difference.
        const QStringList temps = TempFiles();
        TRas ras = Record(QStringLiteral("map.png"), route.rotates ? std::numbers::pi / 6 : 0);
        ASSERT_EQ(CadAttachRaster(&ras), crDone);
        ASSERT_EQ(Rasters().size(), 1u);
        AtPlacement(Rasters()[0], ras);
        Names(ras, Rasters()[0], route.cadType);
        // The image stays locked as long as it is attached; the detach below has to release it.
        EXPECT_TRUE(os::IsFileLocked(ras.FilePath));
        EXPECT_EQ(TempFiles(), temps);
        EXPECT_FALSE(CadLink().connection.LinkOpen);

        // A second raster: the detach takes the first one and only that.
        TRas second = Record(QStringLiteral("second.png"));
        ASSERT_EQ(CadAttachRaster(&second), crDone);
        EXPECT_TRUE(DetachRasterFromDrawing(ras));
        ASSERT_EQ(Rasters().size(), 1u);
        EXPECT_EQ(Rasters()[0].path, second.FilePath);
        EXPECT_FALSE(os::IsFileLocked(ras.FilePath));
        // Both identity fields are emptied, so the repeated detach below has nothing to find and
        // must leave the second raster alone.
        EXPECT_EQ(ras.id, 0);
        EXPECT_EQ(ras.HpHandle.toInt64(), 0);
        // The line drawn by the start script is still there: the detach took the raster and no
        // other element.
        EXPECT_EQ(sim->drawing().Active()->elements.size(), 1u);
        // Gone already: nothing else is removed and the record says so.
        EXPECT_FALSE(DetachRasterFromDrawing(ras));
        EXPECT_EQ(Rasters().size(), 1u);
        EXPECT_FALSE(Logged(QStringLiteral("not built")));
        // gtest sets the fixture up once per test, but this loop runs several routes in one, so it
        // is renewed by hand. Without that the next route's count of one raster could not be
        // relied on.
        TearDown();
        SetUp();
    }
}

TEST_F(OtherRasters, ACommaLocalePlacesTheRasterWhereTheCLocaleDoes)
{
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        // Holds one raster per locale for the current route: index 0 for C, index 1 for the Polish
        // one.
        std::vector<cadsim::Raster> placed;
        for (const char* locale : {"C", "pl_PL.UTF-8"}) {
            SCOPED_TRACE(locale);
            testsupport::LocaleGuard guard(locale);
            // The skip leaves the whole test, not just this locale, so the comparison below is not
            // reached with one entry missing.
            if (!guard.active())
                GTEST_SKIP() << "no locale " << locale;
            Start(route);
            TRas ras = Record(QStringLiteral("map.png"), route.rotates ? std::numbers::pi / 6 : 0);
            // Both values have decimals, since a whole number would look the same with either
            // decimal sign; 5601.25 would turn into 5601,25 if the locale leaked into the text.
            ras.x = -7458.5, ras.y = 5601.25;
            ASSERT_EQ(CadAttachRaster(&ras), crDone);
            ASSERT_EQ(Rasters().size(), 1u);
            AtPlacement(Rasters()[0], ras);
            placed.push_back(Rasters()[0]);
            TearDown();
            SetUp();
        }
        // Compared exactly, not within 1e-6: the locale may not change even the last digit.
        EXPECT_EQ(placed[0].x, placed[1].x);
        EXPECT_EQ(placed[0].y, placed[1].y);
        EXPECT_EQ(placed[0].width, placed[1].width);
        EXPECT_EQ(placed[0].height, placed[1].height);
    }
}

TEST_F(OtherRasters, ARunThatAddsNoImageIsNotAnAttach)
{
    // An image of an earlier attach ends the drawing; the new raster's file is missing, so the CAD
    // loads nothing: the answer is 0 and the record does not take the old image's identity.
    const QString old = QStringLiteral("raster %1 0 0 10 10").arg(tree.write(QStringLiteral("old.png"), "x"));
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        Start(route, old);
        TRas ras = Record();
        QFile::remove(ras.FilePath);
        // A stale identity from before. TurboCAD, which keeps its identity in this field, must
        // reset it to 0 when the attach fails; for the other routes the field is not checked.
        ras.id = 7;
        EXPECT_EQ(CadAttachRaster(&ras), crNotDone);
        // The one raster is the old image that the script placed, so nothing was added and nothing
        // was lost.
        EXPECT_EQ(Rasters().size(), 1u);
        EXPECT_TRUE(ras.id == 0 || route.cadType != cadTurbo);
        EXPECT_EQ(ras.HpHandle.isObject(), false);
        EXPECT_EQ(ras.HpHandle.toInt64(), 0);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        TearDown();
        SetUp();
    }
}

TEST_F(OtherRasters, TheNewImageIsTheLastGraphicAfterARasterOfTheDrawingWithoutAHandle)
{
    const QString old = QStringLiteral("raster %1 0 0 10 10").arg(tree.write(QStringLiteral("old.png"), "x"));
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        Start(route, old);
        TRas ras = Record();
        ASSERT_EQ(CadAttachRaster(&ras), crDone);
        ASSERT_EQ(Rasters().size(), 2u);
        // The new raster comes second in the list. If the route noted the older one instead, this
        // comparison would fail and the detach would remove the wrong image.
        Names(ras, Rasters()[1], route.cadType);
        EXPECT_TRUE(DetachRasterFromDrawing(ras));
        ASSERT_EQ(Rasters().size(), 1u);
        EXPECT_EQ(Rasters()[0].path, tree.file(QStringLiteral("old.png")));
        TearDown();
        SetUp();
    }
}

TEST_F(OtherRasters, CadErrorsEndTheAttachAsItsFailure)
{
    struct Case {
        Route route;
        const char* fault;
    };
    // Each row makes one member that the route calls raise an error. SetBoundingBox comes after
    // ImportEx, so that row fails when the import itself has already gone through.
    const Case cases[] = {
        {kRoutes[0], "raise InsertFile 0x80004005"},
        {kRoutes[0], "raise Graphics 0x80004005"},
        {kRoutes[1], "raise ImportEx 0x80004005"},
        {kRoutes[1], "raise SetBoundingBox 0x80004005"},
        {kRoutes[2], "raise RunBasicCAD 0x80004005"},
        {kRoutes[3], "raise LoadSymbol 0x80004005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Start(c.route, QString::fromLatin1(c.fault));
        const QStringList temps = TempFiles();
        TRas ras = Record();
        EXPECT_EQ(CadAttachRaster(&ras), crNotDone);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        // The generated file has to be removed on the failing path too, not just after a
        // successful attach.
        EXPECT_EQ(TempFiles(), temps);
        TearDown();
        SetUp();
    }
}

TEST_F(OtherRasters, PathsThatCannotStandInTheGeneratedFileAreRefusedBeforeAnyRequest)
{
    struct Case {
        Route route;
        const char* name;
        const char* member;
    };
    // A line break would start a new line in the generated text, a quote would end the macro's
    // quoted file name early, and the Cyrillic letter does not exist in Windows-1250. CorelDRAW
    // has no row because it gets the path as a call argument, not through a generated file.
    const Case cases[] = {
        {kRoutes[0], "a\r\n0\nIMAGE.png", "InsertFile"},
        {kRoutes[0], "map\xd0\xb6.png", "InsertFile"},
        {kRoutes[2], "a\"b.png", "RunBasicCAD"},
        {kRoutes[2], "map\nb.png", "RunBasicCAD"},
        {kRoutes[2], "map\xd0\xb6.png", "RunBasicCAD"},
        {kRoutes[3], "map\r.png", "LoadSymbol"},
        {kRoutes[3], "map\xd0\xb6.png", "LoadSymbol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.route);
        TRas ras = Record(QStringLiteral("map.png"));
        // Just the path is swapped after a valid image was made; no file of the bad name is
        // written.
        ras.FilePath = tree.file(QString::fromUtf8(c.name));
        EXPECT_EQ(CadAttachRaster(&ras), crNotDone);
        // The result alone would not tell a refusal from a file the CAD could not load, as both
        // give crNotDone. That the call is absent from the journal does.
        EXPECT_FALSE(Called(c.member)) << Std(Journal().join(u'\n'));
        EXPECT_TRUE(Rasters().empty());
        TearDown();
        SetUp();
    }
    // A Polish name is Windows-1250 and reaches DesignCAD whole.
    Start(kRoutes[3]);
    TRas ras = Record(QStringLiteral("mapa-łódź.png"));
    ASSERT_EQ(CadAttachRaster(&ras), crDone);
    ASSERT_EQ(Rasters().size(), 1u);
    EXPECT_EQ(Rasters()[0].path, ras.FilePath);
}

TEST_F(OtherRasters, WorldFilePlacementAndItsAbsence)
{
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        Start(route);
        TRas ras = Record();
        QFile::remove(WorldFileName(ras.FilePath));
        ASSERT_EQ(CadAttachRaster(&ras, {.fromWorldFile = true}), crNoWorldFile);
        // The missing world file is noticed before the CAD is asked for anything.
        EXPECT_TRUE(Journal().isEmpty()) << Std(Journal().join(u'\n'));

        ASSERT_EQ(SaveWorldFile(ras), 1);
        // This record gets a path and a pixel count but no placement, so a match with the first
        // record can come from the world file alone.
        TRas fresh;
        fresh.FilePath = ras.FilePath;
        // A world file gives the size of a pixel, not of the image, so the count is needed for the
        // extent: 40 pixels of 5 units make a width of 200.
        fresh.Width = 40, fresh.Height = 20;
        ASSERT_EQ(CadAttachRaster(&fresh, {.fromWorldFile = true}), crDone);
        ASSERT_EQ(Rasters().size(), 1u);
        AtPlacement(Rasters()[0], ras);
        TearDown();
        SetUp();
    }
}

TEST_F(OtherRasters, TurboCadTakesThePixelCountFromTheFileWhenTheRecordHasNone)
{
    Start(kRoutes[0]);
    TRas ras = Record();
    // With no count in the record, the 40 x 20 expected below must have been read from the image
    // file.
    ras.Width = 0, ras.Height = 0;
    ASSERT_EQ(CadAttachRaster(&ras), crDone);
    ASSERT_EQ(Rasters().size(), 1u);
    AtPlacement(Rasters()[0], ras);
    EXPECT_EQ(Rasters()[0].columns, 40);
    EXPECT_EQ(Rasters()[0].rows, 20);

    // Neither the record nor the file tells the size: no file, no call.
    TRas unknown = Record(QStringLiteral("b.png"));
    tree.write(QStringLiteral("b.png"), "not an image");
    // Height keeps its 20: one missing side is enough to need the file, which was just overwritten
    // with text.
    unknown.Width = 0;
    EXPECT_EQ(CadAttachRaster(&unknown), crNotDone);
    EXPECT_EQ(Rasters().size(), 1u);
}

TEST_F(OtherRasters, CorelDrawLeavesTheImportUnselectedAndLinked)
{
    Start(kRoutes[1]);
    TRas ras = Record();
    ASSERT_EQ(CadAttachRaster(&ras), crDone);
    ASSERT_TRUE(ras.HpHandle.isObject());
    // The import must not stay selected in the user's drawing.
    EXPECT_FALSE(automation::Get(ras.HpHandle, QStringLiteral("Selected")).toBool());
    const QStringList j = Journal();
    // The order matters: linking is switched on before the import it applies to, and the box is
    // set on what was imported. Its arguments are y, x, dimy and dimx of the record: 1500.5,
    // -2500.25, 200, 100.
    const QStringList expected{QStringLiteral("LinkBitmapExternally put(True)"),
                               QStringLiteral("ImportEx call(\"%1\", 772, StructImportOptions)").arg(ras.FilePath),
                               QStringLiteral("SetBoundingBox call(1500.5, -2500.25, 200.0, 100.0, False, 5)")};
    // An empty answer means that no expected entry is missing in this order.
    EXPECT_EQ(Std(MissingInOrder(j, expected, false)), "")
        << Std(j.join(u'\n'));
}

TEST_F(OtherRasters, DetachWithoutTheCadOrTheIdentityKeepsTheRecord)
{
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        Start(route);
        TRas ras = Record();
        ASSERT_EQ(CadAttachRaster(&ras), crDone);
        // Copied before the drawing is closed, to compare with what the failed detach leaves in
        // the record.
        const int32_t id = ras.id;
        const Variant handle = ras.HpHandle;
        // The CAD went away: nothing is removed, the record keeps naming its raster.
        ASSERT_TRUE(sim->drawing().Close(sim->drawing().Active()->fullName));
        EXPECT_FALSE(DetachRasterFromDrawing(ras));
        EXPECT_EQ(ras.id, id);
        EXPECT_EQ(ras.HpHandle.isObject(), handle.isObject());
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        TearDown();
        SetUp();
    }
    // A record that names no raster of the drawing removes nothing.
    Start(kRoutes[2], QStringLiteral("raster %1 0 0 10 10").arg(tree.write(QStringLiteral("old.png"), "x")));
    TRas stranger = Record();
    // An integer in HpHandle is how DesignCAD rasters are named, so this has the right form but
    // matches nothing in the drawing.
    stranger.HpHandle = Variant(int32_t(12345));
    EXPECT_FALSE(DetachRasterFromDrawing(stranger));
    EXPECT_EQ(Rasters().size(), 1u);
}

TEST_F(OtherRasters, ListPlacementAndDisplayAreNotTheseCadsOperations)
{
    // The drawing file route is left out: it is the same CAD as the macro route and differs just
    // in the macro setting.
    for (const Route& route : {kRoutes[0], kRoutes[1], kRoutes[2]}) {
        SCOPED_TRACE(route.name);
        Start(route, QStringLiteral("raster %1 0 0 10 10").arg(tree.write(QStringLiteral("old.png"), "x")));
        // Allocated with new because the list holds pointers and FreeRas releases the record at
        // the end of the pass.
        auto* kept = new TRas;
        kept->FilePath = tree.file(QStringLiteral("old.png"));
        kept->AcHandle = QStringLiteral("1");
        kept->x = 5;
        kept->PresentInDrawing = true;
        QList<PRas> list{kept};
        EXPECT_EQ(CadReadRasterList(list), crNoOperation);
        ASSERT_EQ(list.size(), 1);
        // The mark is taken off even though the list cannot be read, so the record no longer
        // claims to be in the drawing; the record itself stays in the list.
        EXPECT_FALSE(kept->PresentInDrawing);
        EXPECT_EQ(CadGetRaster(kept), crNotDone);
        EXPECT_EQ(kept->x, 5);
        // Starting from 1 makes a write to an output visible; x is the one checked afterwards.
        double y = 1, x = 1, dimy = 1, dimx = 1, rotation = 1, afinity = 1;
        QString path, saved;
        EXPECT_EQ(CadReadRasterByHandle(Variant(QStringLiteral("1")), y, x, dimy, dimx, rotation, afinity, path, saved),
                  crNoOperation);
        EXPECT_EQ(x, 1);
        EXPECT_EQ(CadRedrawRaster(kept, true), crNotDone);
        EXPECT_EQ(CadSetRasterColor(kept), crNotDone);
        EXPECT_EQ(CadSetRasterVisibility(kept, false), crNotDone);
        EXPECT_EQ(CadSetRasterTransparency(kept, true), crNotDone);
        // The operations above were turned down without a single request to the CAD.
        EXPECT_TRUE(Journal().isEmpty()) << Std(Journal().join(u'\n'));
        EXPECT_FALSE(Logged(QStringLiteral("not built")));
        FreeRas(list[0]);
        TearDown();
        SetUp();
    }
}

} // namespace
