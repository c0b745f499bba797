// MicroStation's raster routes against the simulated CAD, one row per route (V7, V8 automation, V8 VBA
// macros, V8 BASIC macros): attach with each result code, list, placement, detach and display, and
// what the CAD's drawing holds afterwards.
#include "cadexchange/CadReloadRaster.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/CadRasters.h"
#include "cadexchange/rasters/UstnRoutes.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "core/MyUtls.h"
#include "platform/automation/HResult.h"
#include "platform/os/FileLock.h"
#include "platform/os/TempFolder.h"

#include <QDataStream>
#include <QDir>
#include <cmath>
#include <numbers>

using namespace linktest;

namespace {

// Takes MicroStation's raster calls through the routes by which they can reach the simulated CAD.
// A Route names the simulator's profile and holds the two switches that select a route; Use
// connects with them, and a test then calls the public Cad functions and compares the result code,
// the record and the simulated drawing. Tests that loop over routes or rows call Next at the end
// of each round to rebuild the fixture, so raster counts start again from zero. The last test
// stands apart and compares generated BASIC macros with text fixtures.
struct Route {
    const char* name;
    const char* profile;
    int32_t cadType;
    bool automation;
    bool vba;
};

// The three V8 routes share one profile and CAD type and differ only in the switches. BASIC is
// what remains when both automation and VBA are off.
const Route kV7{"V7", "microstation-v7", cadUstn7, true, false};
const Route kModel{"V8 automation", "microstation-v8", cadUstn8, true, false};
const Route kVba{"V8 VBA", "microstation-v8", cadUstn8, false, true};
const Route kBasic{"V8 BASIC", "microstation-v8", cadUstn8, false, false};

// Thirty degrees in radians, the unit of a record's Rotation.
constexpr double kTurn = std::numbers::pi / 6;

class UstnRasterRoutes : public LinkTest {
protected:
    // The order matters: the VBA setting and the project file are set after Connect, so that they
    // are the last values written, and the journal is cleared at the end, so that a test reads
    // only what its own calls caused.
    void Use(const Route& r)
    {
        ClearStores();
        Connect(r.profile, r.cadType, r.automation);
        CadLinkSetup().settings.hpUseVbaMacro = r.vba;
        if (r.vba)
            CadLinkSetup().facts.VbaProjectFile = Project(QStringLiteral("Sheetsmith.mvba"));
        sim->journal().Clear();
    }
    // Rebuilds the fixture within one test body. If an ASSERT leaves the loop early, this call is
    // skipped and the framework's own TearDown does the clean-up.
    void Next()
    {
        TearDown();
        SetUp();
    }
    // A BMP file of that size (only its header matters to the CAD).
    QString Bmp(const QString& name, int32_t width, int32_t height) const
    {
        QByteArray b;
        QDataStream s(&b, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::LittleEndian);
        s.writeRawData("BM", 2);
        s << int32_t(54) << int32_t(0) << int32_t(54) << int32_t(40) << width << height << int16_t(1) << int16_t(24);
        // The fields above take 2 + 6 * 4 + 2 * 2 = 30 bytes. These 24 zeros fill the header up to
        // the 54 bytes that it gives as file size and as start of the pixels.
        b.append(24, '\0');
        return tree.write(name, b);
    }
    static TRas Record(const QString& path, double x, double y, double dimx, double dimy, double rotation = 0)
    {
        TRas r;
        r.FilePath = path;
        r.x = x, r.y = y, r.dimx = dimx, r.dimy = dimy, r.Rotation = rotation;
        return r;
    }
    // Needs an active document, because the pointer is dereferenced without a check. It is asked
    // for anew at each call.
    cadsim::Document& Doc() { return *sim->drawing().Active(); }
    // The drawing's raster in CAD axes is the record's placement.
    static void SamePlace(const cadsim::Raster& drawn, const TRas& r)
    {
        // A record's x runs along the drawing's y axis, and its y along the x axis. A record with
        // x 5000.25, y -1200.5, dimx 100 and dimy 200 is therefore drawn at (-1200.5, 5000.25),
        // 200 wide and 100 high. The rotation keeps its sign.
        EXPECT_NEAR(drawn.x, r.y, 1e-6);
        EXPECT_NEAR(drawn.y, r.x, 1e-6);
        EXPECT_NEAR(drawn.width, r.dimy, 1e-6);
        EXPECT_NEAR(drawn.height, r.dimx, 1e-6);
        EXPECT_NEAR(drawn.rotation, r.Rotation, 1e-8); // eight decimals in the exchange files
    }
    static void SamePlace(const TRas& listed, const TRas& r)
    {
        EXPECT_EQ(Std(listed.FilePath), Std(r.FilePath));
        EXPECT_NEAR(listed.x, r.x, 1e-6);
        EXPECT_NEAR(listed.y, r.y, 1e-6);
        EXPECT_NEAR(listed.dimx, r.dimx, 1e-6);
        EXPECT_NEAR(listed.dimy, r.dimy, 1e-6);
        EXPECT_NEAR(listed.Rotation, r.Rotation, 1e-8);
    }
    // Looks through the whole journal since it was last cleared, so clear it first when only the
    // next call's entries count.
    bool SentContains(const QString& text) const
    {
        for (const QString& l : Journal())
            if (l.contains(text))
                return true;
        return false;
    }
};

// Each row names a route, a kind of file and perhaps a fault. The result code and the number of
// rasters are compared separately because the code alone does not tell what the drawing holds: -2
// goes with one raster on the automation route when the file is no image, and with none on V7 and
// BASIC when the file is missing.
TEST_F(UstnRasterRoutes, AttachAnswersEachResultCodeOfTheRoute)
{
    enum File { Good, Junk, Missing, LineBreak };
    struct Row {
        const char* name;
        Route route;
        File file;
        double rotation;
        // Optional. An empty function means that the row needs no fault.
        std::function<void(UstnRasterRoutes&)> prepare;
        int result;
        size_t rasters; // in the drawing afterwards
    };
    const std::vector<Row> rows{
        {"V7: the keyin attach by two points", kV7, Good, 0, {}, 1, 1},
        {"V7: the CAD took the keyin and added nothing", kV7, Missing, 0, {}, -2, 0},
        {"V7: two points cannot rotate a raster", kV7, Good, kTurn, {}, 0, 0},
        {"V7: the macro never ran, no answer", kV7, Good, 0,
         [](UstnRasterRoutes& t) { t.sim->faults().Raise(QStringLiteral("MbeSendCommand"), automation::E_FAIL); }, 0, 0},
        {"V8 automation, rotated", kModel, Good, kTurn, {}, 1, 1},
        {"V8 automation: attached, not shown", kModel, Junk, 0, {}, -2, 1},
        {"V8 automation: nothing added", kModel, Missing, 0, {}, 0, 0},
        {"V8 VBA, rotated", kVba, Good, kTurn, {}, 1, 1},
        {"V8 VBA: the run failed", kVba, Good, 0,
         [](UstnRasterRoutes& t) { CadLinkSetup().facts.VbaProjectFile = t.tree.file(QStringLiteral("no\"such.mvba")); }, 0, 0},
        {"V8 BASIC", kBasic, Good, 0, {}, 1, 1},
        {"V8 BASIC: nothing added", kBasic, Missing, 0, {}, -2, 0},
        {"V8 BASIC: no rotation", kBasic, Good, -kTurn, {}, 0, 0},
        {"V8 automation: a line break in the path is refused", kModel, LineBreak, 0, {}, 0, 0},
        {"V7: a line break in the path is refused", kV7, LineBreak, 0, {}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Use(row.route);
        // Only Good and Junk are written to disk. For Missing and LineBreak just a path is formed,
        // and no file stands behind it.
        const QString path = row.file == Good      ? Bmp(QStringLiteral("maps/scan a.bmp"), 400, 200)
                             : row.file == Junk    ? tree.write(QStringLiteral("maps/scan.xyz"), "not an image")
                             : row.file == Missing ? tree.file(QStringLiteral("maps/gone.bmp"))
                                                   : tree.file(QStringLiteral("maps/a\nb.bmp"));
        // Must come after Use, which sets a usable project file: the row with the failed VBA run
        // replaces that path by one with a quote in it.
        if (row.prepare)
            row.prepare(*this);
        // The two coordinates differ, and so do the two sizes, so exchanged axes would show in
        // SamePlace.
        TRas r = Record(path, 5000.25, -1200.5, 100, 200, row.rotation);
        EXPECT_EQ(CadAttachRaster(&r), row.result);
        Journal();
        ASSERT_EQ(Doc().rasters.size(), row.rasters);
        // The placement is compared for real pictures only; the Junk row is checked by its count
        // alone. The lock shows that the CAD has the attached file open.
        if (row.rasters && row.file == Good) {
            SamePlace(Doc().rasters[0], r);
            EXPECT_TRUE(os::IsFileLocked(path));
        }
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        Next();
    }
}

// The BASIC attach counts the raster elements itself and reads its count at the completion marker:
// an attached raster is reported attached also while MicroStation still holds the macro's files (a
// reader that waited for it to let go would call it failed, and the person would attach it twice).
TEST_F(UstnRasterRoutes, TheBasicAttachIsReportedWhileMicroStationStillHoldsTheMacro)
{
    // Connects directly instead of through Use, because the profile must be changed before the
    // connection is made. The hold of 600000 ms is ten minutes, so it does not run out during the
    // attach.
    Connect(kBasic.profile, kBasic.cadType, false, [](cadsim::Profile& p) { p.macroLockHoldMs = 600000; });
    CadLinkSetup().settings.hpUseVbaMacro = false;
    sim->keyins()->ReleaseMacroFiles(); // the version's macro run by the connection
    TRas r = Record(Bmp(QStringLiteral("maps/scan a.bmp"), 400, 200), 5000.25, -1200.5, 100, 200);
    EXPECT_EQ(CadAttachRaster(&r), crDone) << Std(LogLines().join(u'\n'));
    // The files are still held after the attach has answered, which proves that the answer did not
    // wait for their release.
    EXPECT_TRUE(sim->keyins()->HoldsMacroFiles());
    ASSERT_EQ(Doc().rasters.size(), 1u);
    SamePlace(Doc().rasters[0], r);
    sim->keyins()->ReleaseMacroFiles();
}

// Takes two rasters with different placements through the attach and back through the list, then
// reads one of them again by its handle. Only the automation and VBA routes take part, since V7
// and BASIC give no list.
TEST_F(UstnRasterRoutes, AttachedRastersComeBackThroughTheListAndTheirHandles)
{
    for (const Route& route : {kModel, kVba}) {
        SCOPED_TRACE(route.name);
        Use(route);
        TRas a = Record(Bmp(QStringLiteral("a.bmp"), 300, 100), 100.5, 200.25, 30, 90, kTurn);
        TRas b = Record(Bmp(QStringLiteral("b.bmp"), 10, 10), -7000.125, 65000.5, 10, 10, -1.25);
        ASSERT_EQ(CadAttachRaster(&a), crDone);
        ASSERT_EQ(CadAttachRaster(&b), crDone);
        Journal();

        QList<PRas> list;
        ASSERT_EQ(CadReadRasterList(list), crDone);
        ASSERT_EQ(list.size(), 2);
        // The handles are the rasters' places in the order of attaching, counted from 1.
        EXPECT_EQ(Std(list[0]->AcHandle), "1");
        EXPECT_EQ(Std(list[1]->AcHandle), "2");
        SamePlace(*list[0], a);
        SamePlace(*list[1], b);
        EXPECT_TRUE(list[1]->PresentInDrawing);

        // The placement of handle "2" is b's; the user moved it in the CAD meanwhile.
        Doc().rasters[1].x += 5;
        TRas fresh = Record(b.FilePath, 0, 0, 0, 0);
        fresh.AcHandle = QStringLiteral("2");
        ASSERT_EQ(CadGetRaster(&fresh), crDone);
        // The raster was moved by 5 along the drawing's x axis, which is the record's y: 65000.5
        // becomes 65005.5, while x and the rotation stay. A value remembered from the attach would
        // fail here.
        EXPECT_NEAR(fresh.y, b.y + 5, 1e-6);
        EXPECT_NEAR(fresh.x, b.x, 1e-6);
        EXPECT_NEAR(fresh.Rotation, b.Rotation, 1e-8);
        // After a successful reading neither the request nor the answer file may remain in the
        // exchange folder.
        EXPECT_FALSE(QFile::exists(exchange::Path(exchange::SheetsmithIn)));
        EXPECT_FALSE(QFile::exists(exchange::Path(exchange::SheetsmithOut)));
        // Two handles that lead to no raster: "two" is not a number, and "3" lies past the two
        // attached. Both give crNotDone.
        fresh.AcHandle = QStringLiteral("two");
        EXPECT_EQ(CadGetRaster(&fresh), crNotDone);
        fresh.AcHandle = QStringLiteral("3");
        EXPECT_EQ(CadGetRaster(&fresh), crNotDone);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        for (PRas& r : list)
            FreeRas(r);
        Next();
    }
}

// The macros may write their numbers in quotes and with a comma: the list and the placement read them.
TEST_F(UstnRasterRoutes, TheVbaMacrosNumbersMayStandInQuotes)
{
    Use(kVba);
    TRas a = Record(Bmp(QStringLiteral("a.bmp"), 300, 100), 100.5, 200.25, 30, 90, kTurn);
    ASSERT_EQ(CadAttachRaster(&a), crDone);
    // Set only after the attach, and by macro name, so that just the list macro and the placement
    // macro write quoted numbers.
    sim->faults().QuoteNumbers(QStringLiteral("GenerateRasterList3"));
    sim->faults().QuoteNumbers(QStringLiteral("GetRaster"));
    QList<PRas> list;
    ASSERT_EQ(CadReadRasterList(list), crDone);
    ASSERT_EQ(list.size(), 1) << "the entry stays in the list";
    SamePlace(*list[0], a);
    TRas fresh = Record(a.FilePath, 0, 0, 0, 0);
    fresh.AcHandle = QStringLiteral("1");
    ASSERT_EQ(CadGetRaster(&fresh), crDone);
    SamePlace(fresh, a);
    for (PRas& r : list)
        FreeRas(r);
}

// A placement whose macro run failed leaves its request behind.
TEST_F(UstnRasterRoutes, AFailedPlacementRunKeepsItsRequest)
{
    Use(kVba);
    TRas a = Record(Bmp(QStringLiteral("a.bmp"), 30, 10), 1, 2, 3, 4);
    // The attach has to succeed while the project path still works, so that the later failure is
    // the placement's alone.
    ASSERT_EQ(CadAttachRaster(&a), crDone);
    // A project path that no keyin can carry: the macro does not run.
    CadLinkSetup().facts.VbaProjectFile = tree.file(QStringLiteral("no\"such.mvba"));
    a.AcHandle = QStringLiteral("1");
    EXPECT_EQ(CadGetRaster(&a), crNotDone);
    const std::optional<QStringList> request = exchange::ReadLines(exchange::Path(exchange::SheetsmithIn));
    ASSERT_TRUE(request);
    // The request is a single line with the raster's handle.
    EXPECT_EQ(*request, QStringList{"1"});
}

// V7 answers a listing with crNoOperation and BASIC with crNotDone. A placement gives crNotDone on
// both, even with a handle set.
TEST_F(UstnRasterRoutes, RoutesWithoutAListOrAPlacement)
{
    for (const auto& [route, list] : {std::pair{kV7, int(crNoOperation)}, std::pair{kBasic, int(crNotDone)}}) {
        SCOPED_TRACE(route.name);
        Use(route);
        TRas a = Record(Bmp(QStringLiteral("a.bmp"), 30, 10), 1, 2, 3, 4);
        ASSERT_EQ(CadAttachRaster(&a), crDone);
        PRas old = new TRas(Record(a.FilePath, 1, 2, 3, 4));
        // Set to true beforehand, so that the false expected below shows that the call cleared the
        // mark. The record itself stays in the caller's list although nothing could be listed.
        old->PresentInDrawing = true;
        QList<PRas> records{old};
        EXPECT_EQ(CadReadRasterList(records), list);
        EXPECT_EQ(records.size(), 1);
        EXPECT_FALSE(old->PresentInDrawing);
        a.AcHandle = QStringLiteral("1");
        EXPECT_EQ(CadGetRaster(&a), crNotDone);
        FreeRas(old);
        Next();
    }
}

TEST_F(UstnRasterRoutes, AVbaListThatCannotBeReadIsAFailedListing)
{
    Use(kVba);
    TRas a = Record(Bmp(QStringLiteral("a.bmp"), 30, 10), 1, 2, 3, 4);
    ASSERT_EQ(CadAttachRaster(&a), crDone);
    // Spoils the list macro's output only after the attach, so that a raster is in the drawing and
    // the failure can come only from reading the list.
    sim->faults().Garbage(QStringLiteral("GenerateRasterList3"));
    PRas old = new TRas(Record(a.FilePath, 1, 2, 3, 4));
    old->AcHandle = QStringLiteral("1");
    QList<PRas> list{old};
    EXPECT_EQ(CadReadRasterList(list), crNotDone);
    ASSERT_EQ(list.size(), 1);
    // A failed listing must leave the caller's list as it was: the same pointer, not a copy, with
    // its handle unchanged.
    EXPECT_EQ(list[0], old);
    EXPECT_EQ(Std(list[0]->AcHandle), "1");
    // MissingInOrder gives back what it did not find, so an empty text means that the message was
    // logged.
    EXPECT_EQ(Std(MissingInOrder(LogLines(), {QStringLiteral("Lista rastrów od MicroStation nieczytelna")}, false)), "");
    EXPECT_FALSE(QFile::exists(exchange::Path(exchange::SheetsmithOut)));
    for (PRas& r : list)
        FreeRas(r);
}

// A detach goes by the file and not by the one handle in the record: a and again share a path, so
// both leave the drawing, and only other.bmp stays out of the three attached.
TEST_F(UstnRasterRoutes, DetachRemovesEveryAttachmentOfTheFileAndItsCache)
{
    for (const Route& route : {kV7, kModel, kVba, kBasic}) {
        SCOPED_TRACE(route.name);
        Use(route);
        TRas a = Record(Bmp(QStringLiteral("a.bmp"), 30, 10), 1, 2, 3, 4);
        TRas again = Record(a.FilePath, 50, 60, 3, 4);
        TRas other = Record(Bmp(QStringLiteral("other.bmp"), 30, 10), 1, 2, 3, 4);
        for (TRas* r : {&a, &again, &other})
            ASSERT_EQ(CadAttachRaster(r), crDone);
        Journal();
        const QString cache = family::ustn::CacheFileName(a.FilePath);
        tree.write(QStringLiteral("cache"), "x");
        // Copied into place because the cache's name lies in the private temporary folder, outside
        // the test tree that tree.write fills.
        QFile::copy(tree.file(QStringLiteral("cache")), cache);
        a.AcHandle = QStringLiteral("1");
        a.id = 7;
        CadDetachRaster(&a);
        Journal();
        ASSERT_EQ(Doc().rasters.size(), 1u);
        EXPECT_EQ(Std(Doc().rasters[0].path), Std(other.FilePath));
        EXPECT_FALSE(os::IsFileLocked(a.FilePath));
        EXPECT_TRUE(a.AcHandle.isEmpty());
        EXPECT_EQ(a.id, 0);
        // The V7 route leaves the cache file alone; the three V8 routes delete it.
        EXPECT_EQ(QFile::exists(cache), route.cadType == cadUstn7);
        // Clears away what V7 left. QFile::copy does not overwrite an existing file, so a
        // remaining one could spoil a later round.
        QFile::remove(cache);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        Next();
    }
}

TEST_F(UstnRasterRoutes, UndoMarkBringsADetachedRasterBack)
{
    for (const Route& route : {kV7, kModel}) {
        SCOPED_TRACE(route.name);
        Use(route);
        TRas a = Record(Bmp(QStringLiteral("a.bmp"), 30, 10), 1, 2, 3, 4, kTurn);
        // V7 attaches by two points and refuses a rotated raster, so its round uses an upright
        // one.
        if (route.cadType == cadUstn7)
            a.Rotation = 0;
        ASSERT_EQ(CadAttachRaster(&a), crDone);
        // The mark has to stand between the attach and the detach: undoing back to it then
        // reverses the detach but not the attach.
        EXPECT_EQ(SendCadCommand(QStringLiteral("Mark")), crDone);
        CadDetachRaster(&a);
        Journal();
        ASSERT_TRUE(Doc().rasters.empty());
        ASSERT_FALSE(os::IsFileLocked(a.FilePath));
        EXPECT_EQ(SendCadCommand(QStringLiteral("Undo Mark")), crDone);
        Journal();
        ASSERT_EQ(Doc().rasters.size(), 1u);
        SamePlace(Doc().rasters[0], a);
        // The undo also makes the CAD open the file again, which was free after the detach.
        EXPECT_TRUE(os::IsFileLocked(a.FilePath));
        Next();
    }
}

TEST_F(UstnRasterRoutes, ReloadShowsTheNewFileAtTheRecordsPlacement)
{
    for (const Route& route : {kV7, kModel, kVba}) {
        SCOPED_TRACE(route.name);
        Use(route);
        // A folder of each route's own: an a.tif left by another one would be a file the reload may not replace.
        const QString folder = QLatin1String(route.name) + u'/';
        TRas a = Record(Bmp(folder + QStringLiteral("a.bmp"), 30, 10), 1, 2, 3, 4);
        TRas b = Record(Bmp(folder + QStringLiteral("b.bmp"), 30, 10), 5, 6, 7, 8);
        ASSERT_EQ(CadAttachRaster(&a), crDone);
        ASSERT_EQ(CadAttachRaster(&b), crDone);
        a.AcHandle = QStringLiteral("1");
        a.Image0 = std::make_unique<Bitmap>(4, 4, 24);
        Journal();
        // The attaches are logged already; without this, their entries would mix with the reload's
        // in the order checked below.
        sim->journal().Clear();

        // The same file rewritten: detached under a mark, back by undoing to it.
        EXPECT_EQ(CadReloadRaster(&a, QString(), false, false), reload::Written);
        EXPECT_EQ(Std(MissingInOrder(Journal(), {QStringLiteral("mark"), QStringLiteral("raster detached"), QStringLiteral("undo mark")},
                                     false)),
                  "");
        ASSERT_EQ(Doc().rasters.size(), 2u);
        // Undoing puts the raster back at its former place in the drawing's list, so a is still
        // first, before b.
        SamePlace(Doc().rasters[0], a);
        EXPECT_TRUE(os::IsFileLocked(a.FilePath));

        // A new file (another extension): the former one goes, the new one comes at the placement.
        const QString former = a.FilePath;
        const QString made = Bmp(folder + QStringLiteral("made.tif"), 30, 10);
        EXPECT_EQ(CadReloadRaster(&a, made, false, false), reload::Written);
        // The new file takes over the old one's folder and base name and keeps its own extension:
        // a.bmp replaced by made.tif becomes a.tif.
        EXPECT_EQ(Std(a.FilePath), Std(tree.file(folder + QStringLiteral("a.tif"))));
        EXPECT_FALSE(QFile::exists(former));
        EXPECT_FALSE(QFile::exists(made));
        Journal();
        ASSERT_EQ(Doc().rasters.size(), 2u);
        // Here the raster is attached anew and not undone, so it comes last: b moves up to index
        // 0, and a follows at index 1.
        EXPECT_EQ(Std(Doc().rasters[0].path), Std(b.FilePath));
        EXPECT_EQ(Std(Doc().rasters[1].path), Std(a.FilePath));
        SamePlace(Doc().rasters[1], a);
        EXPECT_FALSE(os::IsFileLocked(former));
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        Next();
    }
}

TEST_F(UstnRasterRoutes, TheObjectModelPlacesByTheWorldFileAndTheRecordTakesIt)
{
    Use(kModel);
    // Two units a pixel, the upper-left pixel's centre at (101, 199): the lower-left corner is (100, 180).
    TRas r = Record(Bmp(QStringLiteral("w.bmp"), 30, 10), 0, 0, 0, 0);
    tree.write(QStringLiteral("w.bpw"), "2\n0\n0\n-2\n101\n199\n");
    ASSERT_EQ(CadAttachRaster(&r, {.fromWorldFile = true}), crDone);
    // The record gets the result with its axes exchanged. The width of 30 pixels * 2 = 60 goes to
    // dimy and the height of 10 * 2 = 20 to dimx. The upper edge is 199 + 1 = 200, so the lower
    // one, the record's x, is 200 - 20 = 180.
    EXPECT_NEAR(r.y, 100, 1e-9);
    EXPECT_NEAR(r.x, 180, 1e-9);
    EXPECT_NEAR(r.dimy, 60, 1e-9);
    EXPECT_NEAR(r.dimx, 20, 1e-9);
    EXPECT_EQ(r.Width, 30);
    EXPECT_EQ(r.Height, 10);
    // Without a world file MicroStation still attaches: never -3 on this platform.
    TRas bare = Record(Bmp(QStringLiteral("bare.bmp"), 30, 10), 0, 0, 0, 0);
    EXPECT_EQ(CadAttachRaster(&bare, {.fromWorldFile = true}), crDone);
}

// The object model's steps that the attach goes on without: each failure is logged, and the attach stands.
TEST_F(UstnRasterRoutes, StepsTheAttachGoesOnWithoutAreLoggedWhenTheyFail)
{
    struct Row {
        const char* member;
        const char* logged;
        int result;
        size_t drawn;
    };
    for (const Row& row : {Row{"Attach", "Attach: the last raster failed", crNotDone, 0},
                           Row{"NotDisplayable", "Attach: whether the raster can be shown failed", crDone, 1}}) {
        SCOPED_TRACE(row.member);
        Use(kModel);
        // Emptied after Use, so that a line found below was logged by this row's attach and not by
        // the connection.
        ClearLog();
        // A refused Attach adds nothing, so its fallback finds no raster either; a refused query of whether
        // the raster can be shown leaves it attached.
        sim->faults().Raise(QLatin1String(row.member), automation::E_FAIL);
        TRas r = Record(Bmp(QStringLiteral("maps/shown.bmp"), 40, 20), 5000, 1200, 100, 200);
        const int result = CadAttachRaster(&r);
        EXPECT_FALSE(LogLines().filter(QLatin1String(row.logged)).isEmpty()) << Std(LogLines().join(u'\n'));
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(Doc().rasters.size(), row.drawn);
        Next();
    }
}

TEST_F(UstnRasterRoutes, CacheFileNameFlattensThePath)
{
    // The colon and each backslash become an underscore, so "C:\maps\a.tif" turns into
    // "C__maps_a.tif" between the fixed beginning and ending.
    EXPECT_EQ(Std(QFileInfo(family::ustn::CacheFileName(QStringLiteral("C:\\maps\\a.tif"))).fileName()),
              "file___C__maps_a.tif.cache.cTIFF");
    // QFileInfo::path gives the folder without a final slash, so one is added to compare it with
    // the temporary folder's name.
    EXPECT_EQ(Std(QFileInfo(family::ustn::CacheFileName(QStringLiteral("C:\\maps\\a.tif"))).path() + "/"), Std(os::PrivateTempDir()));
}

TEST_F(UstnRasterRoutes, DisplaySettingsOnTheObjectModelOnly)
{
    Use(kModel);
    TRas a = Record(Bmp(QStringLiteral("a.bmp"), 30, 10), 1, 2, 3, 4);
    TRas b = Record(Bmp(QStringLiteral("b.bmp"), 30, 10), 1, 2, 3, 4);
    ASSERT_EQ(CadAttachRaster(&a), crDone);
    ASSERT_EQ(CadAttachRaster(&b), crDone);
    // Only b gets a handle, so the settings must reach the second raster and leave the first
    // alone.
    b.AcHandle = QStringLiteral("2");
    // The colour and the view are not arguments of the calls; they come from MicroStation's active
    // settings, here colour 5 and view 3.
    sim->state().ustnActive.insert(QStringLiteral("CO"), QStringLiteral("5"));
    sim->state().ustnActive.insert(QStringLiteral("VIEW"), QStringLiteral("3"));
    EXPECT_EQ(CadSetRasterColor(&b), crDone);
    EXPECT_EQ(CadSetRasterVisibility(&b, false), crDone);
    EXPECT_EQ(CadSetRasterTransparency(&b, true), crDone);
    const cadsim::Raster& drawn = Doc().rasters[1];
    EXPECT_EQ(drawn.color, 5);
    // One bit for each view, counted from 0: hiding view 3 sets bit 2, which makes 4.
    EXPECT_EQ(drawn.hiddenViews, 1u << 2);
    EXPECT_TRUE(drawn.transparent);
    // The first raster keeps -1, the value of a raster whose colour was not set.
    EXPECT_EQ(Doc().rasters[0].color, -1);
    // A view number outside 1 to 8 changes nothing and still counts as set.
    sim->state().ustnActive.insert(QStringLiteral("VIEW"), QStringLiteral("9"));
    EXPECT_EQ(CadSetRasterVisibility(&b, true), crDone);
    EXPECT_EQ(drawn.hiddenViews, 1u << 2);
    // Without a handle no raster can be found, and the call answers crNotDone.
    b.AcHandle.clear();
    EXPECT_EQ(CadSetRasterTransparency(&b, false), crNotDone);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    Next();

    // The other routes answer without changing the raster: VBA with crNotDone, V7 with
    // crNoOperation.
    for (const auto& [route, answer] : {std::pair{kVba, int(crNotDone)}, std::pair{kV7, int(crNoOperation)}}) {
        SCOPED_TRACE(route.name);
        Use(route);
        TRas r = Record(Bmp(QStringLiteral("a.bmp"), 30, 10), 1, 2, 3, 4);
        ASSERT_EQ(CadAttachRaster(&r), crDone);
        r.AcHandle = QStringLiteral("1");
        EXPECT_EQ(CadSetRasterColor(&r), answer);
        EXPECT_EQ(CadSetRasterVisibility(&r, false), answer);
        EXPECT_EQ(CadSetRasterTransparency(&r, true), answer);
        Journal();
        EXPECT_EQ(Doc().rasters[0].color, -1);
        EXPECT_FALSE(Doc().rasters[0].transparent);
        Next();
    }
}

// Whether a redraw is sent depends on the record's Image0: a bitmap of 1 bit a pixel sends none,
// one of 24 bits does. The first check finds no entry, so the entry found later comes from the
// second call.
TEST_F(UstnRasterRoutes, RedrawOfAColourRasterOnly)
{
    for (const Route& route : {kModel, kVba}) {
        SCOPED_TRACE(route.name);
        Use(route);
        TRas r = Record(Bmp(QStringLiteral("a.bmp"), 30, 10), 1, 2, 3, 4);
        ASSERT_EQ(CadAttachRaster(&r), crDone);
        r.AcHandle = QStringLiteral("1");
        r.Image0 = std::make_unique<Bitmap>(4, 4, 1);
        sim->journal().Clear();
        CadRedrawRaster(&r, true);
        EXPECT_FALSE(SentContains(QStringLiteral("raster redrawn")));
        r.Image0 = std::make_unique<Bitmap>(4, 4, 24);
        CadRedrawRaster(&r, true);
        EXPECT_TRUE(SentContains(QStringLiteral("raster redrawn")));
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        Next();
    }
}

} // namespace

namespace {

// The cadsim macro fixture of that name: the same text its own test runs there.
QString Fixture(const char* name)
{
    QFile f(testsupport::TestDataPath(QStringLiteral("basic/") + QLatin1String(name)));
    // An EXPECT and not an ASSERT, because a function that returns a value cannot use ASSERT. If
    // the file does not open, the text is empty and the comparison fails as well.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    QString text = QString::fromUtf8(f.readAll());
    // Joining the macro's lines puts no line end after the last one, so the fixture's final one is
    // cut off.
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    return text;
}

// The corners are passed with the northing first: 5600000 + 100 = 5600100 and 7500000 + 50 =
// 7500050. The names in braces are passed as they stand, because the fixtures hold the same text.
TEST(UstnRasterMacros, AreTheMacrosCadsimRuns)
{
    // An upright raster of dimx 100, dimy 50 at northing 5600000, easting 7500000.
    const QStringList attach = family::ustn::basic::AttachMacro(QStringLiteral("{RASTER}"), 5600000, 7500000, 5600100, 7500050,
                                                                 QStringLiteral("{DIR}/attach.tmp"));
    EXPECT_EQ(Std(attach.join(QStringLiteral("\r\n"))), Std(Fixture("attach.bas")));
    EXPECT_EQ(Std(family::ustn::basic::DetachMacro(QStringLiteral("{DIR}/map.tif")).join(QStringLiteral("\r\n"))), Std(Fixture("detach.bas")));
}

} // namespace
