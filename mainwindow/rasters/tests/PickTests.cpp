// Picking a raster of the drawing on the window's stand-in: by automation with its handle, another
// element picked, and through the macro's answer file with its wait.
#include "cadexchange/RasterExchangeFiles.h"
#include "mainwindow/rasters/tests/RasterInOutTest.h"
#include "platform/os/Clock.h"
#include "platform/os/TempFolder.h"
#include "testdata/fakecad/CadLinkSetup.h"

namespace {

// Drives the pick of a raster already in the drawing against a scripted fake CAD and checks what
// becomes the window's source. Each test calls Start() first, since that connects the fake, then
// scripts the pick, runs the menu handler and reads host, dialogs and fake. The automation tests
// answer with an element handle; the macro tests switch useaxauto off, so the answer comes through
// a temporary file.
class Pick : public RasterInOutTest {};

TEST_F(Pick, PickByAutomationHandsItsHandleOnlyToItsRecord)
{
    TRasterInOut& z = Start();
    const QString picked = Image(QStringLiteral("p.tif"));
    const QString handle = Draw(picked, 5000, 7000);
    fake->ScriptElementPick(handle, 5010, 7010);
    z.MenuLoadExistingRasterClick();
    ASSERT_NE(host.source, nullptr);
    EXPECT_EQ(host.source->AcHandle, handle);
    EXPECT_DOUBLE_EQ(host.source->x, 5000);
    EXPECT_DOUBLE_EQ(host.source->y, 7000);
    EXPECT_DOUBLE_EQ(host.source->dimx, 30);
    EXPECT_DOUBLE_EQ(host.source->dimy, 40);

    // A later record is another raster's: it takes no handle of the pick (here the CAD refuses it, so
    // no attach gives it a handle of its own either).
    fake->AttachAddsNoRaster = true;
    // Dialog answers are used in the order queued: the placement form first, then the Cancel for
    // what is shown once the CAD has refused the raster. The load still returns 1, so the record
    // exists without a handle.
    PlaceTyped(0, 0, 30);
    dialogs.Queue(ui::mrCancel);
    ASSERT_EQ(z.LoadRasterWithPlacement(Image(QStringLiteral("later.tif"))), 1);
    EXPECT_EQ(host.source->AcHandle, QString());
    // Equal counts show that the jobs gave back each connection they took, on the refused attach
    // as well.
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

TEST_F(Pick, PickOfAnotherElementSaysSo)
{
    TRasterInOut& z = Start();
    const QString line = fake->AddLine(QStringLiteral("0"), 0, 0, 0, 10, 10, 0);
    fake->ScriptElementPick(line, 1, 1);
    z.MenuLoadExistingRasterClick();
    EXPECT_EQ(host.source, nullptr);
    // Asserted rather than expected, because last() on an empty list is not allowed.
    ASSERT_FALSE(Texts().isEmpty());
    EXPECT_TRUE(Texts().last().startsWith(u"Nie wskazano żadnego rastra. Jeśli ramka"));
}

TEST_F(Pick, PickByMacroReadsItsAnswerFile)
{
    const QString drawingFolder = QStringLiteral("drw");
    struct Case {
        const char* name;
        const char* rasterPath; // as the drawing names it; "" for no pick
        const char* drawingFile;
        const char* result;     // the source's file below the tree, or a message's start
    };
    // The moved raster is drawn under a folder that does not exist here, so its bare name m.tif is
    // looked for beside drw/plan.dwg and found as drw/m.tif. With the drawing itself on D: there
    // is no such folder to look in, and the user gets a message instead.
    const Case cases[] = {
        {"raster_picked", "p.tif", "", "p.tif"},
        {"nothing_picked", "", "", nullptr},
        {"moved_raster_found_beside_the_drawing", "C:\\old\\maps\\m.tif", "drw/plan.dwg", "drw/m.tif"},
        {"drawing_on_a_windows_path", "C:\\old\\maps\\m.tif", "D:\\drawings\\plan.dwg", "Nie mogę zlokalizować pliku"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRasterInOut& z = Start();
        CadLinkSetup().settings.useaxauto = false;
        Image(QStringLiteral("p.tif"));
        Image(QStringLiteral("drw/m.tif"));
        const QString raster = QString::fromUtf8(c.rasterPath);
        const QString drawingFile = QString::fromUtf8(c.drawingFile);
        // Only a name starting with drw is placed below the test tree; the Windows path has to
        // reach the code unchanged.
        fake->DrawingFile = drawingFile.startsWith(u"drw") ? tree.file(drawingFile) : drawingFile;
        if (raster.isEmpty()) {
            fake->ScriptRasterPick(QString());
        } else {
            const QString handle = Draw(raster.contains(u'\\') ? raster : tree.file(raster), 100, 200);
            fake->ScriptRasterPick(handle);
        }
        // The dialog record runs on over the cases, so this count separates the messages of this
        // case from earlier ones.
        const int shown = int(dialogs.ShownDialogs().size());
        z.MenuLoadExistingRasterClick();
        // The checks below index the request, so a wrong size has to stop the test here.
        ASSERT_EQ(fake->RasterPickRequest.size(), 5);
        EXPECT_EQ(fake->RasterPickRequest[0], u"GetRasterUser");
        EXPECT_TRUE(fake->RasterPickRequest[1].startsWith(os::PrivateTempDir()) && fake->RasterPickRequest[1].endsWith(u".tmp"));
        EXPECT_EQ(fake->RasterPickRequest.mid(2),
                  (QStringList{"Wskazywanie rastra do kalibracji", "Wskaż raster, który chcesz skalibrować",
                               "Nie wskazano żadnego rastra. Czy chcesz spróbować ponownie?"}));
        EXPECT_FALSE(QFileInfo::exists(fake->RasterPickRequest[1])) << "the answer file is deleted";
        EXPECT_FALSE(QFileInfo::exists(exchange::Path(exchange::HookplaneIn)));
        EXPECT_FALSE(QFileInfo::exists(exchange::Path(exchange::HookplaneEnd)));
        // A null result means that neither a source nor a message is expected; it is turned into
        // an empty string only because the later branches need a QString.
        const QString result = QString::fromUtf8(c.result ? c.result : "");
        if (!c.result) {
            EXPECT_EQ(host.source, nullptr);
            EXPECT_EQ(dialogs.ShownDialogs().size(), shown);
        } else if (result.endsWith(u".tif")) {
            ASSERT_NE(host.source, nullptr);
            EXPECT_EQ(host.source->FilePath, tree.file(result));
            EXPECT_DOUBLE_EQ(host.source->x, 100);
            EXPECT_DOUBLE_EQ(host.source->y, 200);
        } else {
            EXPECT_EQ(host.source, nullptr);
            ASSERT_GT(dialogs.ShownDialogs().size(), shown);
            EXPECT_TRUE(Texts().last().startsWith(result)) << Texts().last().toStdString();
        }
        EXPECT_EQ(fake->Connects, fake->Disconnects);
        // The controller holds on to the host, so it goes first. Start() would otherwise build the
        // next controller while this one still lives, and a source left in the host would fail the
        // next case that expects none.
        rasters.reset();
        host.Clear();
    }
}

TEST_F(Pick, PickByMacroWaitsThirtySecondsThenLetsTheUserAbort)
{
    // The wait is measured on a virtual clock in milliseconds, so the test does not spend thirty
    // real seconds. The clock is declared before the scope that installs it and therefore outlives
    // it.
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    TRasterInOut& z = Start();
    CadLinkSetup().settings.useaxauto = false;
    // The macro gives no answer at all, so only the wait form, answered with Abort, can end the
    // pick.
    fake->RasterPickSilent = true;
    dialogs.Queue(ui::mrAbort);
    z.MenuLoadExistingRasterClick();
    EXPECT_GE(clock.Elapsed(), 29000);
    EXPECT_LT(clock.Elapsed(), 31000);
    // The wait form is the sole form shown: aborting brings up no further message.
    EXPECT_EQ(Forms(), QStringList{"WaitFrm"});
    EXPECT_EQ(host.source, nullptr);
    EXPECT_FALSE(QFileInfo::exists(exchange::Path(exchange::HookplaneIn)));
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

} // namespace
