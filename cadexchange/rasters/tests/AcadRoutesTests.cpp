// The AutoCAD and IntelliCAD raster routes against the simulated CAD in process: per route the attach
// (placement in the CAD's drawing), the list and the placement read back (1e-6), the display settings
// and the detach (the file's lock released); the VBA answer codes; the attach faults and their mends.
#include "cadexchange/CadRasters.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/rasters/AcadRasters.h"
#include "cadexchange/rasters/tests/AcadRasterRig.h"

#include "cadsim/model/Faults.h"
#include "platform/automation/HResult.h"
#include "platform/os/FileLock.h"

#include <cmath>

using namespace linktest;

namespace {

// Drives the raster calls through a table of route rows and through hand-made fault cases, and
// compares each result with the simulated CAD's drawing, journal, dialogs and temporary files.
// ConnectRoute connects first and applies the settings afterwards; those settings steer the route,
// and faults are raised once it has returned. A test then attaches, lists or detaches, and reads
// the drawing through Drawn(), which lets pending work run first. Loops end each pass with
// Restart, so no row inherits images or faults. In a record, y and dimy hold easting and width,
// while x and dimx hold northing and height.
struct RouteRow {
    const char* name;
    const char* profile;
    int32_t cadType;
    // Also decides which checks a row gets: the handle noted by the attach, the placement read
    // back and the display settings are expected only with automation.
    bool automation;
    std::function<void()> settings; // the link state after the connection
    const char* routeLine;          // a journal line of the route (contained)
    bool listed;                    // the route's CAD lists its rasters
    // Changes the CAD's profile while connecting, unlike settings, which run afterwards. Left
    // empty, it is skipped by ConnectRoute.
    std::function<void(cadsim::Profile&)> edit = {};
};

// Two tests walk this table, so a new row must pass both the attach-to-detach round and the world
// file placement with non-square pixels.
std::vector<RouteRow> Routes()
{
    // Both switches are set, yet the first row still expects .AddImage: with automation on AutoCAD
    // the preference alone does not lead to the project.
    auto vba = [] {
        CadLinkSetup().settings.hpUseVbaMacro = true;
        CadLinkSetup().settings.hpPreferVbaMacro = true;
    };
    // Leaves hpPreferVbaMacro as the connection left it; switching off hpUseVbaMacro is enough for
    // the AutoLISP row to expect a "lisp load" line.
    auto noVba = [] { CadLinkSetup().settings.hpUseVbaMacro = false; };
    return {
        {"AutoCAD automation (VBA preferred but not taken)", "autocad", cadAcad, true, vba, ".AddImage call(", true},
        {"AutoCAD VBA project", "autocad", cadAcad, false, vba, "macro ThisDrawing.AttachRaster", true},
        {"AutoCAD AutoLISP", "autocad", cadAcad, false, noVba, "lisp load ", true},
        // LT has no AutoLISP to list with; its detach goes by automation.
        {"AutoCAD LT automation", "autocad-lt", cadAcad, true, [] { CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.hpPreferVbaMacro = false; },
         ".AddImage call(", false},
        {"BricsCAD below 22", "bricscad", cadAcad, true, [] { CadLinkSetup().platform.CadVersionNumber = 21; }, ".AddImage call(", true},
        {"BricsCAD from 22", "bricscad", cadAcad, true, [] { CadLinkSetup().platform.CadVersionNumber = 22; }, ".AddImage call(", true},
        {"IntelliCAD automation", "intellicad", cadIcad, true,
         [] {
             // With the VBA project and DXF both off, IntelliCAD is left with plain automation,
             // hence the .AddImage line expected below.
             CadLinkSetup().settings.hpUseVbaMacro = false;
             CadLinkSetup().settings.icadUseDXF = false;
         },
         ".AddImage call(", true},
        {"IntelliCAD 215 takes AutoLISP with automation", "zwcad", cadIcad, true, [] { CadLinkSetup().platform.CadVersion = 215; },
         ".EvaluateLispExpression call(\"(setq CurrentInsUnits", true},
        {"IntelliCAD 222 VBA project (degrees)", "gstarcad", cadIcad, true,
         [] {
             // The version is written after connecting, so this value is the one in force when the
             // attach chooses its route.
             CadLinkSetup().platform.CadVersion = 222;
             CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.hpPreferVbaMacro = true;
         },
         "macro AttachRaster", true, [](cadsim::Profile& p) { p.appName = QStringLiteral("GstarCAD 2011"); }},
        {"IntelliCAD DXF import", "intellicad", cadIcad, true,
         [] {
             // Differs from the plain IntelliCAD row only in icadUseDXF, so the .Import line shows
             // that this switch alone moves the route.
             CadLinkSetup().settings.hpUseVbaMacro = false;
             CadLinkSetup().settings.icadUseDXF = true;
         },
         ".Import call(", true},
        {"IntelliCAD 233 DXF as a block", "progecad", cadIcad, true,
         [] {
             // The same DXF switch as in the row above, but with version 233 the journal must show
             // .InsertBlock instead of .Import.
             CadLinkSetup().platform.CadVersion = 233;
             CadLinkSetup().settings.icadUseDXF = true;
         },
         ".InsertBlock call(", true},
    };
}

// Adds nothing to the rig; it gives these tests their own suite name.
class AcadRoutes : public AcadRasterRig {};

// Takes one image through its whole life on each row. The steps depend on each other: the listing
// supplies the handle that the later calls use, and the detach must come last because it empties
// the drawing.
TEST_F(AcadRoutes, EachRouteAttachesListsPlacesShowsAndDetaches)
{
    // A failed ASSERT returns from the whole test, so the rows after it do not run; a failed
    // EXPECT lets the row go on.
    for (const RouteRow& row : Routes()) {
        SCOPED_TRACE(row.name);
        ConnectRoute(row.profile, row.cadType, row.automation, row.settings, row.edit);
        // The drawing must then hold corner (3000.5, 5000.25), width 400, height 200 and rotation
        // 0.3. The blank in the file name tests the quoting on every route.
        TRas ras = Record(QStringLiteral("plan a.bmp"), 0.3);
        ASSERT_EQ(CadAttachRaster(&ras), crDone) << Std(Journal().join(u'\n'));
        // The attach opens the link itself and must close it again; the same is asked after the
        // detach.
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_TRUE(Contains(Journal(), row.routeLine)) << Std(Journal().join(u'\n'));
        ASSERT_EQ(Drawn().size(), 1u);
        ExpectDrawnAt(Drawn()[0], ras);
        // The simulated CAD holds the file while its image is attached, so the lock here and its
        // absence after the detach show both ends of the attachment.
        EXPECT_TRUE(os::IsFileLocked(ras.FilePath));
        EXPECT_TRUE(TempLeftovers().isEmpty()) << Std(TempLeftovers().join(u' '));
        if (row.listed) {
            if (row.automation) {
                EXPECT_EQ(Std(ras.AcHandle), Std(Drawn()[0].handle)) << "the attach notes the new image";
            }
            // The listing appends records that it allocates, and the caller frees them with
            // FreeRas.
            QList<PRas> list;
            ASSERT_EQ(CadReadRasterList(list), crDone);
            ASSERT_EQ(list.size(), 1);
            ExpectSamePlacement(*list[0], ras);
            EXPECT_EQ(Std(list[0]->AcHandle), Std(Drawn()[0].handle));
            EXPECT_EQ(Std(list[0]->FilePath), Std(ras.FilePath));
            // Without automation nothing above requires the attach to have noted a handle, so the
            // listed one is taken over for the detach. It must be copied before the records are
            // freed.
            ras.AcHandle = list[0]->AcHandle;
            for (PRas& r : list)
                FreeRas(r);
        }
        // AutoCAD LT has automation but no listing, so it enters neither this branch nor the next
        // and goes straight to the detach.
        if (row.listed && row.automation) {
            // Rotation starts at 0 while the drawing holds 0.3, so the comparison passes only if
            // CadGetRaster overwrites it with the CAD's value.
            TRas placed = Record(QStringLiteral("plan a.bmp"), 0);
            placed.AcHandle = ras.AcHandle;
            ASSERT_EQ(CadGetRaster(&placed), crDone);
            ExpectSamePlacement(placed, ras);

            // CadSetRasterColor takes no colour argument. The drawing's current colour, the text
            // "3", has to arrive at the image as the number 3.
            sim->state().drawing.Active()->variables.insert(QStringLiteral("CECOLOR"), Variant(QStringLiteral("3")));
            EXPECT_EQ(CadSetRasterColor(&ras), crDone);
            EXPECT_EQ(CadSetRasterVisibility(&ras, false), crDone);
            EXPECT_EQ(CadSetRasterTransparency(&ras, false), crDone);
            // Read from the drawing and not from the record, so a setter that answers crDone
            // without reaching the CAD is noticed.
            EXPECT_EQ(Drawn()[0].look.color, 3);
            EXPECT_FALSE(Drawn()[0].look.visible);
            EXPECT_FALSE(Drawn()[0].look.transparent);
            EXPECT_EQ(CadRedrawRaster(&ras, true), crDone);
        } else if (!row.automation) {
            // Only the refusal is checked here; the image stays attached for the detach below.
            EXPECT_EQ(CadSetRasterVisibility(&ras, false), crNotDone) << "display settings need automation";
        }
        // Gives no result that is checked, so success is read from its effects: no image left, the
        // file unlocked, the handle emptied and the link closed.
        CadDetachRaster(&ras);
        EXPECT_TRUE(Drawn().empty()) << Std(Journal().join(u'\n'));
        EXPECT_FALSE(os::IsFileLocked(ras.FilePath));
        EXPECT_TRUE(ras.AcHandle.isEmpty());
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_TRUE(TempLeftovers().isEmpty()) << Std(TempLeftovers().join(u' '));
        Restart();
    }
}

// Without automation there is no document object: the listing itself reads each image's file and corner.
TEST_F(AcadRoutes, WithoutAutomationTheListingReadsEachImagesFileAndCorner)
{
    ConnectRoute("autocad", cadAcad, false, [] { CadLinkSetup().settings.hpUseVbaMacro = false; });
    // Letters outside ASCII, blanks, a backslash and double quotes must all come back through the
    // AutoLISP listing unchanged.
    const TRas odd = Record(QStringLiteral("łąka \\ \"1\".bmp"), 2.5);
    // Put straight into the simulated drawing, so the test depends on the listing alone and not on
    // an attach.
    cadsim::Raster image;
    image.path = odd.FilePath;
    // The axes cross over here: the record's y and dimy become the image's x and width, the same
    // mapping that ExpectDrawnAt checks.
    image.x = odd.y, image.y = odd.x, image.width = odd.dimy, image.height = odd.dimx, image.rotation = odd.Rotation;
    image.columns = 40, image.rows = 20, image.handle = QStringLiteral("3A");
    sim->state().drawing.AttachRaster(image);
    // The second image keeps the placement and size of the first but has no file, so only its name
    // may differ in the list.
    image.path.clear();
    image.handle = QStringLiteral("3B");
    sim->state().drawing.AttachRaster(image);

    QList<PRas> list;
    ASSERT_EQ(CadReadRasterList(list), crDone) << Std(Journal().join(u'\n'));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(Std(list[0]->AcHandle), "3A");
    EXPECT_EQ(Std(list[0]->FilePath), Std(odd.FilePath));
    EXPECT_EQ(Std(list[0]->SavedFilePath), Std(odd.FilePath));
    ExpectSamePlacement(*list[0], odd);
    EXPECT_EQ(list[0]->Width, 40);
    EXPECT_EQ(list[0]->Height, 20);
    // An image without a file is still listed, under a made-up name, and its placement is read
    // like that of the others.
    EXPECT_EQ(Std(list[1]->FilePath), "icad error - temp raster name 1");
    ExpectSamePlacement(*list[1], odd);
    for (PRas& r : list)
        FreeRas(r);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_TRUE(TempLeftovers().isEmpty()) << Std(TempLeftovers().join(u' '));
}

// Each row provokes one outcome of the macro and checks the result, the image count, the message
// and the cleaning up. Only the first row may add an image.
TEST_F(AcadRoutes, VbaAttachAnswersEveryCode)
{
    const struct {
        const char* name;
        bool attachedBefore;
        bool fileExists;
        bool answers;
        // What CadAttachRaster returns. Three different outcomes share crNotDone, so the message
        // columns tell them apart.
        int result;
        const char* shown; // the start of the message shown, empty: none
        ui::MsgDlgType type;
    } rows[] = {
        {"attached", false, true, true, crDone, "", ui::MsgDlgType::Information},
        {"an equal raster is attached already", true, true, true, crNotDone,
         "Nie wstawiono rastra do rysunku, ponieważ taki sam raster już jest wstawiony.", ui::MsgDlgType::Information},
        {"the CAD's error text", false, false, true, crNotDone, "Błąd podczas wstawiania rastra: File error: ", ui::MsgDlgType::Error},
        {"no answer", false, true, false, crNotDone, "", ui::MsgDlgType::Information},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectRoute("intellicad", cadIcad, true, [] { CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.hpPreferVbaMacro = true; });
        // "absent.bmp" is only a path: with fileExists false the record is filled but no bitmap is
        // written, which makes the CAD answer with its error text.
        TRas ras = Record(row.fileExists ? QStringLiteral("plan a.bmp") : QStringLiteral("absent.bmp"), 0, row.fileExists);
        // Attaches the very same record once beforehand, so the attach under test meets an equal
        // raster.
        if (row.attachedBefore) {
            ASSERT_EQ(CadAttachRaster(&ras), crDone);
        }
        if (!row.answers) {
            // Has to follow ConnectRoute, because each pass works on a new simulated CAD that
            // knows nothing of earlier faults.
            sim->state().faults.Raise(QStringLiteral("AttachRaster.answer"), 1);
            dialogs.Queue(ui::mrCancel); // the user gives up the wait
        }
        // Counted after the preparing attach. The already attached row goes from 1 to 1, the first
        // row from 0 to 1, and the other two stay at 0.
        const size_t before = Drawn().size();
        EXPECT_EQ(CadAttachRaster(&ras), row.result);
        EXPECT_EQ(Drawn().size(), before + (row.result == crDone ? 1 : 0));
        // The saved path is filled in whatever the CAD answered, also when nothing was attached.
        EXPECT_EQ(Std(ras.SavedFilePath), Std(ras.FilePath));
        QList<ui::ScriptedPolicy::Shown> shown = dialogs.ShownDialogs();
        // Other kinds of dialog are dropped, so that the window of the wait does not count as a
        // message about the result.
        shown.removeIf([](const ui::ScriptedPolicy::Shown& d) { return d.kind != ui::DialogKind::Message; });
        if (*row.shown) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].text.startsWith(QString::fromUtf8(row.shown))) << Std(shown[0].text);
            EXPECT_EQ(shown[0].type, row.type);
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        // Both files must be gone after every outcome, including the wait that the user gives up;
        // one left behind would still be there for the next attach.
        EXPECT_FALSE(QFile::exists(os::PrivateTempDir() + QStringLiteral("Hookplane_in.tmp")));
        EXPECT_FALSE(QFile::exists(os::PrivateTempDir() + QStringLiteral("Hookplane_end.tmp")));
        Restart();
    }
}

// Calls the route's port directly instead of CadAttachRaster, to separate what the port answers
// from the messages shown for it.
TEST_F(AcadRoutes, VbaAttachPortAnswersWhatHappenedAndShowsNothing)
{
    ConnectRoute("intellicad", cadIcad, true, [] { CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.hpPreferVbaMacro = true; });
    TRas ras = Record(QStringLiteral("plan a.bmp"), 0, true);
    TRas absent = Record(QStringLiteral("absent.bmp"), 0, false);
    family::acad::Rasters port;
    EXPECT_EQ(port.AttachRaster(&ras, false).kind, CadAttach::Attached);
    // The order matters: this is the same record as in the line before, and it is the first call's
    // image that makes it a duplicate.
    EXPECT_EQ(port.AttachRaster(&ras, false).kind, CadAttach::AlreadyAttached);
    const CadAttachAnswer refused = port.AttachRaster(&absent, false);
    EXPECT_EQ(refused.kind, CadAttach::RefusedByCad);
    EXPECT_TRUE(refused.cadText.startsWith(u"File error: ")) << Std(refused.cadText);
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty()) << "the service shows the answers' messages";
    // Three calls, one image: the duplicate and the refused file add nothing.
    EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(AcadRoutes, AutomationAttachFallsBackAndFailsCleanly)
{
    // AddImage refused: AddRaster takes it.
    ConnectRoute("autocad", cadAcad, true, {});
    // Only AddImage fails, so a drawn image proves that the second method was tried and was given
    // the same placement.
    sim->state().faults.Raise(QStringLiteral("AddImage"), automation::E_FAIL);
    TRas ras = Record(QStringLiteral("plan a.bmp"), 1.0);
    EXPECT_EQ(CadAttachRaster(&ras), crDone);
    EXPECT_TRUE(Contains(Journal(), ".AddRaster call("));
    ASSERT_EQ(Drawn().size(), 1u);
    ExpectDrawnAt(Drawn()[0], ras);
    Restart();

    // Both refused: nothing attached, no handle, the link closed.
    ConnectRoute("autocad", cadAcad, true, {});
    sim->state().faults.Raise(QStringLiteral("AddImage"), automation::E_FAIL);
    sim->state().faults.Raise(QStringLiteral("AddRaster"), automation::E_FAIL);
    // A handle left from before must not outlive a failed attach, or the record would point at an
    // image that is not there. The made-up text makes the clearing visible.
    ras.AcHandle = QStringLiteral("stale");
    EXPECT_EQ(CadAttachRaster(&ras), crNotDone);
    EXPECT_TRUE(ras.AcHandle.isEmpty());
    EXPECT_TRUE(Drawn().empty());
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    Restart();

    // A missing file: the CAD adds nothing.
    ConnectRoute("intellicad", cadIcad, true, [] { CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.icadUseDXF = false; });
    TRas missing = Record(QStringLiteral("nowhere.bmp"), 0, false);
    EXPECT_EQ(CadAttachRaster(&missing), crNotDone);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(AcadRoutes, WorldFilePlacementScalesBothAxesByTheirOwnFactors)
{
    // IntelliCAD's own scale matrix and the fallback array (CreateScaleMatrix refused) place the
    // image alike; the fallback's height once came out scaled by the image's width.
    for (const bool refused : {false, true}) {
        // The two passes differ only in the raised fault, and both must give the same size.
        SCOPED_TRACE(refused ? "fallback matrix" : "CreateScaleMatrix");
        ConnectRoute("intellicad", cadIcad, true, [] { CadLinkSetup().settings.hpUseVbaMacro = false; });
        if (refused)
            sim->state().faults.Raise(QStringLiteral("CreateScaleMatrix"), automation::E_FAIL);
        CadLinkSetup().settings.icadUseDXF = false;
        TRas ras = Record(QStringLiteral("plan a.bmp"), 0);
        WriteWorldFile(ras.FilePath, 0.5, 3000.25, 5200.75); // 40 x 20 pixels of 0.5: 20 wide, 10 high
        // Zeroed so that the placement can come only from the world file; values left from Record
        // would hide a file that was not read.
        ras.x = ras.y = ras.dimx = ras.dimy = 0;
        EXPECT_EQ(CadAttachRaster(&ras, {.fromWorldFile = true}), crDone);
        ASSERT_EQ(Drawn().size(), 1u);
        const cadsim::Raster& r = Drawn()[0];
        // Width is 40 x 0.5 = 20 and height 20 x 0.5 = 10. The record is checked for the same
        // numbers below, since the attach writes the placement back into it.
        EXPECT_NEAR(r.width, 20, 1e-9);
        EXPECT_NEAR(r.height, 10, 1e-9);
        EXPECT_NEAR(r.x, ras.y, 1e-9);
        EXPECT_NEAR(r.y, ras.x, 1e-9);
        EXPECT_NEAR(ras.dimy, 20, 1e-9);
        EXPECT_NEAR(ras.dimx, 10, 1e-9);
        // The matrix is asked for exactly once in both passes. When refused, the call still stands
        // in the journal, marked as an error, and the fallback follows without a second try.
        const QStringList made = Journal().filter(QStringLiteral(".CreateScaleMatrix call("));
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made[0].contains(QLatin1String("-> error")), refused);
        Restart();
    }
}

// A calibrated raster's pixels are seldom square: every route places the image where its world file
// says, corner, width, height and rotation within a thousandth of a pixel, also where the CAD's command
// takes a width only and sizes the height by the pixel count.
TEST_F(AcadRoutes, EveryRoutePlacesNonSquarePixelsByTheWorldFile)
{
    // The width is 40 x 0.9166387 = 36.665548 and the height 20 x 0.9153942 = 18.307884. Sized by
    // the pixel count alone, the height would be 18.332774, about 0.025 off and far beyond the
    // tolerance of about 0.0009.
    const double px = 0.9166387, py = 0.9153942, columns = 40, rows = 20;
    for (const double turn : {0.0, 0.3}) {
        for (const RouteRow& row : Routes()) {
            SCOPED_TRACE(std::string(row.name) + (turn != 0 ? ", rotated" : ""));
            ConnectRoute(row.profile, row.cadType, row.automation, row.settings, row.edit);
            TRas ras = Record(QStringLiteral("plan a.bmp"), 0);
            ras.x = ras.y = ras.dimx = ras.dimy = ras.Rotation = 0;
            // The upper-left pixel's centre at (C, F); columns along (A, D), rows down along (B, E).
            const double A = px * std::cos(turn), D = px * std::sin(turn), B = py * std::sin(turn), E = -py * std::cos(turn);
            // Coordinates in the millions, as in real map grids, so a route that passes them to
            // the CAD with too few digits misses the tolerance.
            const double C = 5501000.25, F = 6500400.75;
            QFile world(WorldFileName(ras.FilePath));
            ASSERT_TRUE(world.open(QIODevice::WriteOnly));
            // A world file has six lines in the order A, D, B, E, C, F. WriteWorldFile writes
            // zeros for D and B, so the rotated pass needs its own text.
            world.write(QStringLiteral("%1\r\n%2\r\n%3\r\n%4\r\n%5\r\n%6\r\n")
                            .arg(A, 0, 'f', 10).arg(D, 0, 'f', 10).arg(B, 0, 'f', 10).arg(E, 0, 'f', 10)
                            .arg(C, 0, 'f', 6).arg(F, 0, 'f', 6)
                            .toLatin1());
            // Closed before the attach, so that the buffered text is on disk when the route reads
            // it.
            world.close();
            ASSERT_EQ(CadAttachRaster(&ras, {.fromWorldFile = true}), crDone) << Std(Journal().join(u'\n'));
            ASSERT_EQ(Drawn().size(), 1u);
            const cadsim::Raster& r = Drawn()[0];
            const double tolerance = 1e-3 * py;
            // The lower-left corner of the lower-left pixel.
            EXPECT_NEAR(r.x, C + B * (rows - 0.5) - A / 2, tolerance);
            // From the centre of the top row it is 19 rows to the centre of the last and half a
            // row more to its edge, so 19.5 steps, then half a column back. Unrotated: 6500400.75
            // - 19.5 x 0.9153942 = 6500382.8998.
            EXPECT_NEAR(r.y, F + E * (rows - 0.5) - D / 2, tolerance);
            EXPECT_NEAR(r.width, px * columns, tolerance);
            EXPECT_NEAR(r.height, py * rows, tolerance);
            // Multiplying by the width turns the angle into a shift at the far end of the image,
            // so the tolerance in map units applies: about 0.000025 radians here.
            EXPECT_NEAR(r.rotation * px * columns, turn * px * columns, tolerance);
            EXPECT_TRUE(TempLeftovers().isEmpty()) << Std(TempLeftovers().join(u' '));
            Restart();
        }
    }

    // A command that adds no image leaves the image attached before it as it was.
    ConnectRoute("autocad", cadAcad, false, [] { CadLinkSetup().settings.hpUseVbaMacro = false; });
    TRas first = Record(QStringLiteral("plan a.bmp"), 0);
    ASSERT_EQ(CadAttachRaster(&first), crDone);
    EXPECT_TRUE(Contains(Journal(), "lisp entmod image")) << Std(Journal().join(u'\n'));
    // Cleared so that the search at the end sees only what the second attach caused; the first one
    // has just left the same line.
    sim->journal().Clear();
    TRas missing = Record(QStringLiteral("nowhere.bmp"), 0, false);
    // A height unlike the first image's 200: if the correction were applied to whatever image came
    // last, the first would turn 999 high and the check below would fail.
    missing.dimx = 999;
    CadAttachRaster(&missing);
    ASSERT_EQ(Drawn().size(), 1u);
    ExpectDrawnAt(Drawn()[0], first);
    EXPECT_FALSE(Contains(Journal(), "lisp entmod image")) << Std(Journal().join(u'\n'));
}

// On this route the command itself does not report success, so each row checks that an attach
// without a new image is still told as crNotDone.
TEST_F(AcadRoutes, AutoLispAttachThatAddsNoImageFails)
{
    const struct {
        const char* name;
        const char* profile;
        int32_t cadType;
        bool automation;
        bool makeFile;
        std::function<void()> settings;
        // Runs after ConnectRoute has set SECURELOAD to 0 for rows without automation, so the last
        // row's 1 wins and the load is refused.
        std::function<void(cadsim::Profile&)> edit;
    } rows[] = {
        {"with automation, the file missing", "zwcad", cadIcad, true, false, [] { CadLinkSetup().platform.CadVersion = 215; }, {}},
        {"without automation, the file missing", "autocad", cadAcad, false, false, [] { CadLinkSetup().settings.hpUseVbaMacro = false; }, {}},
        {"without automation, the load refused outside the trusted folders", "autocad", cadAcad, false, true,
         [] { CadLinkSetup().settings.hpUseVbaMacro = false; },
         [](cadsim::Profile& p) { p.variables.insert(QStringLiteral("SECURELOAD"), Variant(int32_t(1))); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectRoute(row.profile, row.cadType, row.automation, row.settings, row.edit);
        // Without automation the program's answer is waited for: its window, once the CAD is late, is
        // broken off.
        if (!row.automation)
            dialogs.Queue(ui::mrAbort);
        TRas ras = Record(QStringLiteral("map.bmp"), 0, row.makeFile);
        EXPECT_EQ(CadAttachRaster(&ras), crNotDone) << Std(Journal().join(u'\n'));
        EXPECT_TRUE(Drawn().empty());
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        // INSUNITS is back at its former value after the command.
        EXPECT_EQ(sim->state().drawing.Variable(QStringLiteral("INSUNITS"))->toInt32(), 4);
        Restart();
    }
}

// The link has connected and then loses its CAD. The listing must fail, keep the caller's records
// and show the window about the missing CAD a single time.
TEST_F(AcadRoutes, AListingAfterTheCadHasGoneTellsItOnce)
{
    for (const bool automation : {true, false}) {
        SCOPED_TRACE(automation ? "automation" : "DDE");
        ConnectRoute("autocad", cadAcad, automation, [] { CadLinkSetup().settings.hpUseVbaMacro = false; });
        // From here until Restart sim is empty, so Drawn() and TempLeftovers(), which go through
        // it, must not be called.
        sim.reset();
        const int before = host->noCadWindows;
        // Allocated on the heap because the list is emptied with FreeRas below; a local record
        // could not be released that way.
        PRas old = new TRas(Record(QStringLiteral("map.bmp"), 0));
        QList<PRas> list{old};
        EXPECT_EQ(CadReadRasterList(list), crNotDone);
        EXPECT_EQ(list.size(), 1);
        // Compared with the count before, so windows shown while connecting do not matter.
        EXPECT_EQ(host->noCadWindows, before + 1);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        for (PRas& r : list)
            FreeRas(r);
        Restart();
    }
}

TEST_F(AcadRoutes, PathsThatCannotStandInARequestAreRefusedBeforeAny)
{
    // A carriage return, a line feed, a character from a far script and a double quote: each is
    // tried alone, so a route that lets just one of them through is found.
    const char* const paths[] = {"a\rb.bmp", "a\nb.bmp", "map\u5730.bmp", "a\"b.bmp"};
    // Automation, the VBA project, AutoLISP and the DXF import each build their request
    // differently, so all four are tried with all four paths, sixteen connections in all.
    for (const auto& [profile, type, automation, settings] :
         std::vector<std::tuple<const char*, int32_t, bool, std::function<void()>>>{
             {"autocad", cadAcad, true, {}},
             {"autocad", cadAcad, false, [] { CadLinkSetup().settings.hpUseVbaMacro = true; }},
             {"autocad", cadAcad, false, [] { CadLinkSetup().settings.hpUseVbaMacro = false; }},
             {"intellicad", cadIcad, true, [] { CadLinkSetup().settings.icadUseDXF = true, CadLinkSetup().settings.hpUseVbaMacro = false; }}}) {
        SCOPED_TRACE(profile);
        for (const char* path : paths) {
            ConnectRoute(profile, type, automation, settings);
            TRas ras;
            // Only the path is composed; no such file is created, so the refusal has to come from
            // the text itself.
            ras.FilePath = tree.file(QString::fromUtf8(path));
            ras.dimx = ras.dimy = 10;
            EXPECT_EQ(CadAttachRaster(&ras), crNotDone);
            // The refusal must come before the first request. The journal checks add that neither
            // a macro nor AddImage ran, and the log must say why.
            EXPECT_TRUE(Sent().isEmpty()) << Std(Sent().join(u'\n'));
            EXPECT_FALSE(Contains(Journal(), "macro ")) << path;
            EXPECT_FALSE(Contains(Journal(), "AddImage")) << path;
            EXPECT_TRUE(Contains(LogLines(), "Text not sent to the CAD")) << path;
            Restart();
        }
    }
}

// A path in the CAD's own absolute form goes to the AutoLISP attach as it stands, never behind the
// program's folder.
TEST_F(AcadRoutes, ADriveLetterOrUncPathReachesTheAutoLispAttachAsItStands)
{
    for (const char* path : {"C:\\maps\\b c.bmp", "\\\\serwer\\mapy\\b c.bmp"}) {
        SCOPED_TRACE(path);
        ConnectRoute("autocad", cadAcad, false, [] { CadLinkSetup().settings.hpUseVbaMacro = false; });
        // Nothing exists at these paths, so no image is made and the wait for the program's answer
        // has to be broken off. The attach's result is therefore not checked, only what was sent.
        dialogs.Queue(ui::mrAbort);
        TRas ras;
        ras.FilePath = QString::fromUtf8(path);
        ras.dimx = ras.dimy = 10, ras.Width = ras.Height = 20;
        CadAttachRaster(&ras);
        EXPECT_EQ(Std(ras.FilePath), path);
        const QStringList attach = Journal().filter(QStringLiteral("b c.bmp"));
        // Makes sure that the loop below has lines to look at; with none it would pass without
        // checking anything.
        EXPECT_FALSE(attach.isEmpty()) << Std(Journal().join(u'\n'));
        for (const QString& line : attach)
            EXPECT_FALSE(line.contains(QDir::currentPath())) << Std(line);
        Restart();
    }
}

TEST_F(AcadRoutes, DetachQuotesTheImageNameAndFindsAStaleRecordByItsFile)
{
    // Two images, one with a blank in its name: the typed command detaches only the one meant.
    ConnectRoute("autocad", cadAcad, true, [] { CadLinkSetup().settings.hpPreferVbaMacro = false; });
    TRas a = Record(QStringLiteral("plan a.bmp"), 0), b = Record(QStringLiteral("plan.bmp"), 0);
    // Moves the second image 1000 north, so the two differ in placement as well as in file.
    b.x += 1000;
    ASSERT_EQ(CadAttachRaster(&a), crDone);
    ASSERT_EQ(CadAttachRaster(&b), crDone);
    a.AcHandle = QStringLiteral("FFFF"); // stale: found again through its saved file
    sim->journal().Clear();
    CadDetachRaster(&a);
    // The image's name is the file name without its extension. Unquoted, "plan a" could be cut at
    // the blank to "plan", which is the name of the other image.
    EXPECT_TRUE(Contains(Journal(), "command \"_-image _d \\\"plan a\\\"\\r\"")) << Std(Journal().join(u'\n'));
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Std(Drawn()[0].path), Std(b.FilePath));
    Restart();

    // The AutoLISP route passes the name through the string quoting.
    ConnectRoute("autocad", cadAcad, false, [] { CadLinkSetup().settings.hpUseVbaMacro = false; });
    TRas c = Record(QStringLiteral("plan a.bmp"), 0);
    ASSERT_EQ(CadAttachRaster(&c), crDone);
    CadDetachRaster(&c);
    EXPECT_TRUE(Contains(Journal(), "(command \\\"_-image\\\" \\\"_d\\\" \\\"plan a\\\")")) << Std(Journal().join(u'\n'));
    EXPECT_TRUE(Drawn().empty());
    Restart();

    // BricsCAD never detaches through the VBA project or AutoLISP.
    ConnectRoute("bricscad", cadAcad, true, [] { CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.hpPreferVbaMacro = true; });
    TRas d = Record(QStringLiteral("plan a.bmp"), 0);
    ASSERT_EQ(CadAttachRaster(&d), crDone);
    // Drops the attach's lines, so that a macro found below could only come from the detach.
    sim->journal().Clear();
    CadDetachRaster(&d);
    EXPECT_FALSE(Contains(Journal(), "macro "));
    EXPECT_TRUE(Drawn().empty());
}

// Uses a single list through two readings, first with an empty drawing and then with three images,
// to show how records already in the list are matched and kept.
TEST_F(AcadRoutes, ListingReadsWhatTheCadHolds)
{
    ConnectRoute("autocad", cadAcad, true, {});
    QList<PRas> list;
    // A local record put into the list by its address. The list does not own it, so it must not be
    // freed with the others at the end.
    TRas old = Record(QStringLiteral("plan a.bmp"), 0);
    list << &old;
    // An empty drawing answers 0 and marks every record absent.
    old.PresentInDrawing = true;
    EXPECT_EQ(CadReadRasterList(list), crNotDone);
    EXPECT_FALSE(old.PresentInDrawing);

    // A file that moved into the drawing's folder, one without a name, and an image of the same file
    // and placement as the old record under another handle.
    const QString moved = Bitmap(QStringLiteral("dwg/moved.bmp"));
    cadsim::Document& d = *sim->state().drawing.Active();
    // The drawing's own path sets the folder in which a missing image file is looked for.
    d.fullName = tree.file(QStringLiteral("dwg/plan.dwg"));
    auto add = [&](QString path, double x, double y) {
        cadsim::Raster r;
        r.path = std::move(path), r.x = x, r.y = y, r.width = 40, r.height = 20, r.columns = 40, r.rows = 20;
        r.handle = sim->state().drawing.NewHandle();
        return sim->state().drawing.AttachRaster(std::move(r))->handle;
    };
    // This path leads nowhere, while dwg/moved.bmp exists. The record must then use the found file
    // and keep the CAD's path as the saved one.
    add(tree.file(QStringLiteral("gone/moved.bmp")), 1, 2);
    add(QString(), 3, 4);
    const QString same = add(old.FilePath, old.y, old.x);
    // Record gave 400 by 200, but add draws 40 by 20. The sizes must agree for the image to count
    // as the same one despite its new handle.
    old.dimy = 40, old.dimx = 20, old.Width = 40, old.Height = 20, old.Rotation = 0;
    ASSERT_EQ(CadReadRasterList(list), crDone);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(Std(list[0]->FilePath), Std(moved));
    EXPECT_EQ(Std(list[0]->SavedFilePath), Std(tree.file(QStringLiteral("gone/moved.bmp"))));
    EXPECT_EQ(Std(list[1]->FilePath), "icad error - temp raster name 1");
    // Compares addresses, not contents: callers may hold pointers to listed records, and a matched
    // one must stay valid across a new reading.
    EXPECT_EQ(list[2], &old) << "the old record stays the same object";
    EXPECT_EQ(Std(old.AcHandle), Std(same));
    EXPECT_TRUE(old.PresentInDrawing);
    // Only the two records that the listing made are freed; the third is the local old.
    delete list[0];
    delete list[1];
    EXPECT_TRUE(TempLeftovers().isEmpty()) << Std(TempLeftovers().join(u' '));
}

} // namespace

// One attach by automation opens the link once and reads the CAD's objects once: the route works on the
// objects that the link's opening fetched.
TEST_F(AcadRoutes, AnAttachByAutomationFetchesTheCadsObjectsOnce)
{
    ConnectRoute("autocad", cadAcad, true, [] { CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.hpPreferVbaMacro = false; });
    TRas ras = Record(QStringLiteral("plan a.bmp"), 0.3);
    ASSERT_EQ(CadAttachRaster(&ras), crDone) << Std(Journal().join(u'\n'));
    // Holds only the attach's lines, as ConnectRoute clears the journal after connecting. A copy
    // is taken so that later calls cannot add to the counts.
    const QStringList journal = Journal();
    const auto count = [&](const char* text) {
        return std::count_if(journal.begin(), journal.end(), [&](const QString& line) { return line.contains(QLatin1String(text)); });
    };
    const auto calls = std::count_if(journal.begin(), journal.end(), [](const QString& line) { return line.startsWith(QLatin1String("call ")); });
    EXPECT_EQ(count(".ActiveDocument get()"), 1) << Std(journal.join(u'\n'));
    EXPECT_EQ(count("Application.Name get()"), 1) << Std(journal.join(u'\n'));
    // An upper bound on all calls to the CAD. Extra work on this route that needs more of them
    // fails here, even if it does not fetch the document again.
    EXPECT_LE(calls, 21) << Std(journal.join(u'\n'));
    EXPECT_EQ(Drawn().size(), 1u);
}
