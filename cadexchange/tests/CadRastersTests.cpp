// Rasters in the drawing through the fake: the merge rule, the attach's entry rules and results, the
// detach, placements read back.

#include "cadexchange/CadRasters.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "testdata/fakecad/FakeCad.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadLink.h"
#include "platform/ui/DialogService.h"
#include "calibration/RasCadLink.h"
#include "calibration/WorldFile.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// The record is heap-allocated and the caller owns it, normally by putting it in a list that
// FreeList releases. The fixed sizes give square pixels when dimx is paired with Height and dimy
// with Width: 100/100 and 200/200 are both 1. Tests vary just the file, the handle and the
// position.
PRas NewRas(const QString& path, const QString& handle, double x, double y)
{
    auto* r = new TRas;
    r->FilePath = path;
    r->AcHandle = handle;
    r->x = x, r->y = y, r->dimx = 100, r->dimy = 200, r->Width = 200, r->Height = 100;
    return r;
}

// Frees the records and then clears the list, so no dangling pointers stay in it. After a merge
// the list also holds records that came from the drawing, and this one call releases them with the
// old ones.
void FreeList(QList<PRas>& list)
{
    for (PRas& r : list)
        FreeRas(r);
    list.clear();
}

// The file must agree in each match; beyond that either the handle or the position is enough. In
// the first case x goes from 10 to 50 but handle 1F still ties the records, in the second the
// handle changes from 1F to 2A but x stays 10, and in the third both differ, so the records stay
// apart.
TEST(MergeRasterList, MatchesByFileAndHandleOrGeoreference)
{
    struct Case {
        const char* name;
        const char *oldPath, *oldHandle;
        double oldX;
        const char *newPath, *newHandle;
        double newX;
        bool matched;
    };
    const Case cases[] = {
        {"same file, same handle, moved", "a.tif", "1F", 10, "a.tif", "1F", 50, true},
        {"same file, other handle, same place", "a.tif", "1F", 10, "a.tif", "2A", 10, true},
        {"same file, other handle, moved", "a.tif", "1F", 10, "a.tif", "2A", 50, false},
        {"other file, same handle and place", "a.tif", "1F", 10, "b.tif", "1F", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PRas old = NewRas(QString::fromUtf8(c.oldPath), QString::fromUtf8(c.oldHandle), c.oldX, 0);
        // A record whose file is not in the drawing. It must survive the merge at index 0 in each
        // case.
        PRas keep = NewRas(QStringLiteral("other.tif"), QStringLiteral("9"), 0, 0);
        QList<PRas> list{keep, old};
        QList<PRas> drawing{NewRas(QStringLiteral("c.tif"), QStringLiteral("3"), 0, 0),
                            NewRas(QString::fromUtf8(c.newPath), QString::fromUtf8(c.newHandle), c.newX, 0)};
        // The merge empties the drawing list, so this pointer has to be taken beforehand to
        // recognise the record in the result.
        const PRas drawnFirst = drawing[0];
        MergeRasterList(list, drawing);
        EXPECT_TRUE(drawing.isEmpty());
        // Two old and two drawn records make four. A match folds one pair into the old record,
        // which leaves three. The check is fatal because the indexes below depend on it.
        ASSERT_EQ(list.size(), c.matched ? 3 : 4);
        EXPECT_EQ(list[0], keep);
        if (c.matched) {
            // The old record moves to the drawing's place, keeps its identity and takes the new values.
            EXPECT_EQ(list[1], drawnFirst);
            EXPECT_EQ(list[2], old);
            EXPECT_EQ(old->AcHandle, QString::fromUtf8(c.newHandle));
            EXPECT_EQ(old->x, c.newX);
            EXPECT_TRUE(old->PresentInDrawing);
        } else {
            // Without a match the old records stay in front, marked as absent from the drawing,
            // and the drawn ones follow in their own order.
            EXPECT_EQ(list[1], old);
            EXPECT_FALSE(old->PresentInDrawing);
            EXPECT_EQ(list[2], drawnFirst);
            EXPECT_EQ(list[3]->FilePath, QString::fromUtf8(c.newPath));
        }
        FreeList(list);
    }
}

// Guards against one drawn raster marking several identical old records as present: two old
// records and one drawn give a list of two, with just one of them flagged.
TEST(MergeRasterList, EachDrawnRasterTakesAtMostOneOldRecord)
{
    // Two old records of one file and place: the later one is matched, the earlier stays unmatched.
    PRas first = NewRas(QStringLiteral("a.tif"), QStringLiteral("1"), 0, 0);
    PRas second = NewRas(QStringLiteral("a.tif"), QStringLiteral("1"), 0, 0);
    QList<PRas> list{first, second};
    QList<PRas> drawing{NewRas(QStringLiteral("a.tif"), QStringLiteral("1"), 0, 0)};
    MergeRasterList(list, drawing);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(list[1], second);
    EXPECT_TRUE(second->PresentInDrawing);
    EXPECT_FALSE(first->PresentInDrawing);
    FreeList(list);
}

// The CAD backend and the link state are global and outlive a test, so the fixture resets both
// after each one. The temporary tree is a member, and since the framework builds a new fixture for
// each test, files do not carry over.
class CadRastersTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetCadBackend(nullptr);
        ResetCadLinkState();
    }
    // A raster file whose world file cannot be written (a folder stands at its name).
    TRas Unwritable()
    {
        TRas ras;
        ras.FilePath = tree.write(QStringLiteral("locked/a.tif"), "II*");
        ras.Width = 10, ras.Height = 10, ras.dimx = 10, ras.dimy = 10;
        // A folder cannot be opened as a file for writing, so this makes the write fail whatever
        // the user's permissions are.
        QDir().mkpath(WorldFileName(ras.FilePath));
        return ras;
    }

    testsupport::TempTree tree;
};

TEST_F(CadRastersTest, FailedWorldFileWriteWarnsOnlyOutsideBatchMode)
{
    FakeCad& fake = FakeCad::InstallConnected(cadAcad);
    TRas ras = Unwritable();
    const CadAttachOptions writing{.writeWorldFile = true};
    {
        ui::ScriptedPolicy scripted;
        // The answer must be queued before the dialog appears. One is enough, since just the
        // second of the two attaches below may warn.
        scripted.Queue(ui::mrOk);
        ui::ScopedDialogPolicy use(scripted);
        EXPECT_EQ(CadAttachRaster(&ras), crDone);
        EXPECT_TRUE(scripted.ShownDialogs().empty()); // not asked to write: nothing to warn of
        EXPECT_EQ(CadAttachRaster(&ras, writing), crDone);
        ASSERT_EQ(scripted.ShownDialogs().size(), 1);
        EXPECT_EQ(scripted.ShownDialogs()[0].type, ui::MsgDlgType::Warning);
        EXPECT_EQ(scripted.ShownDialogs()[0].text, QStringLiteral("Nie mogę nadpisać georeferencji"));
    }
    // Both attaches reached the drawing, so a world file that cannot be written does not stop the
    // attach.
    EXPECT_EQ(fake.Rasters.size(), 2u);

    // A batch run: the warning goes to the log, no window opens, the attach answers "no CAD".
    QStringList logged;
    // The callback holds a reference to the logged list, which is declared first and therefore
    // outlives the policy.
    ui::BatchPolicy batch([&](const QString& line) { logged << line; });
    ui::ScopedDialogPolicy use(batch);
    FakeCad::Install(cadNone);
    CadLinkSetup().platform.BatchMode = true;
    EXPECT_EQ(CadAttachRaster(&ras, writing), crNoOperation);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("Nie mogę nadpisać georeferencji")));
}

// Walks through the attach results in turn with one record. None of these attaches asks for a
// world file to be written, so it is still missing when the later CAD types are tried.
TEST_F(CadRastersTest, AttachResults)
{
    FakeCad& fake = FakeCad::InstallConnected(cadAcad);
    TRas ras;
    ras.FilePath = tree.write(QStringLiteral("a.tif"), "II*");
    ras.x = 100, ras.y = 200, ras.dimx = 10, ras.dimy = 20;

    // From a world file that is missing.
    EXPECT_EQ(CadAttachRaster(&ras, {.fromWorldFile = true}), crNoWorldFile);
    // Makes the fake accept the attach without adding a raster, which must be reported as its own
    // result and not as success.
    fake.AttachAddsNoRaster = true;
    EXPECT_EQ(CadAttachRaster(&ras), crNoRasterAdded);
    EXPECT_TRUE(fake.Rasters.empty());
    fake.AttachAddsNoRaster = false;
    ASSERT_EQ(CadAttachRaster(&ras), crDone);
    ASSERT_EQ(fake.Rasters.size(), 1u);
    // A successful attach stores the handle of the new raster in the record; later detaches and
    // read-backs look it up by that handle.
    EXPECT_EQ(ras.AcHandle, fake.Rasters[0].Handle);
    EXPECT_EQ(fake.Rasters[0].y, 200);

    // MicroStation V8 reads the world file itself and never answers -3.
    FakeCad::InstallConnected(cadUstn8);
    EXPECT_EQ(CadAttachRaster(&ras, {.fromWorldFile = true}), crDone);

    FakeCad::InstallConnected(cadTurbo);
    EXPECT_EQ(CadAttachRaster(&ras, {.fromWorldFile = true}), crNoWorldFile);
}

TEST_F(CadRastersTest, DetachClearsTheIdentityOnlyWhenTheRasterIsGone)
{
    FakeCad& fake = FakeCad::InstallConnected(cadAcad);
    TRas ras;
    ras.FilePath = tree.write(QStringLiteral("a.tif"), "II*");
    ASSERT_EQ(CadAttachRaster(&ras), crDone);
    // Copied now because the detach may clear the field in the record.
    const QString handle = ras.AcHandle;

    // While the raster is still in the drawing the record must keep its handle, otherwise the
    // second detach below would lose its link to it.
    fake.DetachFails = true;
    CadDetachRaster(&ras);
    EXPECT_EQ(ras.AcHandle, handle);
    EXPECT_EQ(fake.Rasters.size(), 1u);

    fake.DetachFails = false;
    CadDetachRaster(&ras);
    EXPECT_TRUE(ras.AcHandle.isEmpty());
    EXPECT_TRUE(fake.Rasters.empty());

    // A stale handle: found again by the file the CAD holds.
    ASSERT_EQ(CadAttachRaster(&ras), crDone);
    ras.AcHandle = QStringLiteral("DEAD");
    EXPECT_TRUE(DetachRasterFromDrawing(ras));
    EXPECT_TRUE(fake.Rasters.empty());
}

TEST_F(CadRastersTest, RasterRecordAsksTheLinkHowItsCadPlacesRasters)
{
    FakeCad::InstallConnected(cadIcad);
    CadLinkSetup().facts.IcadPointObjects = true;
    InstallRasterCadLink();
    EXPECT_TRUE(RasCadLink().IcadPointObjectsConnected());
    // Only the CAD type changes and the link is not installed again, so the false answer shows
    // that the link looks at the current state on each call.
    CadLinkSetup().platform.CadType = cadAcad;
    EXPECT_FALSE(RasCadLink().IcadPointObjectsConnected());
    // Takes the installed link away so that later tests do not run with it.
    SetRasCadLink({});
}

// The macros get their arguments through an exchange file, one per line, which has to be written
// before the macro runs.
TEST_F(CadRastersTest, MacrosUseTheWorldFiles)
{
    FakeCad& fake = FakeCad::InstallConnected(cadUstn8);
    TRas placed;
    placed.FilePath = tree.file(QStringLiteral("a.bmp"));
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(placed.FilePath));
    // The numbers are chosen for square pixels: 500 over a height of 10 and 1000 over a width of
    // 20 both give 50 units per pixel.
    placed.x = 1000, placed.y = 2000, placed.dimx = 500, placed.dimy = 1000, placed.Width = 20, placed.Height = 10;
    ASSERT_EQ(SaveWorldFile(placed), 1);
    exchange::WriteLines(exchange::Path(exchange::SheetsmithOut), {placed.FilePath});
    RunVbaMacro(QStringLiteral("ReraviVaze.Attach_Rasters"));
    ASSERT_EQ(fake.Rasters.size(), 1u);
    // Compared with a tolerance because the placement has passed through the text of the world
    // file.
    EXPECT_NEAR(fake.Rasters[0].x, 1000, 1e-6);
    EXPECT_NEAR(fake.Rasters[0].dimy, 1000, 1e-6);

    const QString target = tree.file(QStringLiteral("b.bmp"));
    const QString q = QStringLiteral("\"");
    exchange::WriteLines(exchange::Path(exchange::SheetsmithOut),
                         {q + placed.FilePath + q, q + target + q, q + q, q + q, q + q, QStringLiteral("1")});
    RunVbaMacro(QStringLiteral("ReraviVaze.SaveRasterAs"));
    EXPECT_TRUE(QFileInfo::exists(WorldFileName(target)));
}

// The record has no handle here, so the file path alone selects what goes: both attachments of
// a.tif are removed and b.tif stays.
TEST_F(CadRastersTest, MicroStationDetachesEveryAttachmentOfTheFile)
{
    FakeCad& fake = FakeCad::InstallConnected(cadUstn8);
    FakeCad::Raster r;
    r.FilePath = QStringLiteral("/maps/a.tif");
    fake.AddRaster(r);
    fake.AddRaster(r);
    r.FilePath = QStringLiteral("/maps/b.tif");
    fake.AddRaster(r);
    TRas ras;
    ras.FilePath = QStringLiteral("/maps/a.tif");
    CadDetachRaster(&ras);
    ASSERT_EQ(fake.Rasters.size(), 1u);
    EXPECT_EQ(fake.Rasters[0].FilePath, QStringLiteral("/maps/b.tif"));
}

TEST_F(CadRastersTest, PlacementReadBackByHandle)
{
    FakeCad& fake = FakeCad::InstallConnected(cadIcad);
    FakeCad::Raster r;
    r.FilePath = QStringLiteral("/cad/a.tif");
    // Five different values, so that a swapped pair of fields would show up in the checks.
    r.x = 1, r.y = 2, r.dimx = 3, r.dimy = 4, r.Rotation = 0.5;
    const QString handle = fake.AddRaster(r);

    TRas ras;
    ras.FilePath = QStringLiteral("/maps/a.tif");
    ras.AcHandle = handle;
    ASSERT_EQ(CadGetRaster(&ras), crDone);
    EXPECT_EQ(ras.x, 1);
    EXPECT_EQ(ras.y, 2);
    EXPECT_EQ(ras.dimx, 3);
    EXPECT_EQ(ras.dimy, 4);
    EXPECT_EQ(ras.Rotation, 0.5);
    // The CAD holds the raster under another folder. Reading the placement back must not replace
    // the record's own path.
    EXPECT_EQ(ras.FilePath, QStringLiteral("/maps/a.tif"));

    // An unknown handle gives crNotDone and leaves the record's earlier values as they were, here
    // x at 9.
    TRas missing;
    missing.AcHandle = QStringLiteral("FFFF");
    missing.x = 9;
    EXPECT_EQ(CadGetRaster(&missing), crNotDone);
    EXPECT_EQ(missing.x, 9);

    // Without automation this family has no route.
    CadLinkSetup().settings.useaxauto = false;
    // Left uninitialised since just the return value is checked; they must not be read after a
    // call that did nothing. Note that y comes before x and dy before dx in the argument list.
    double y, x, dy, dx, rot, af;
    QString p, s;
    EXPECT_EQ(CadReadRasterByHandle(handle, y, x, dy, dx, rot, af, p, s), crNoOperation);
}

} // namespace
