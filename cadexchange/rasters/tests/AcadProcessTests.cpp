// The AutoCAD and IntelliCAD raster routes against the cadsim program in another process, one row a
// route: the rotated attach lands at the record's placement (1e-6), the list and the placement read
// give it back, the display settings reach the image, the reload keeps the image and its file, and the
// detach frees the file. What a call sends as commands runs after it: those checks wait, bounded.
#include "cadexchange/CadRasters.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/CadReloadRaster.h"
#include "cadexchange/CommandLineMarker.h"
#include "cadexchange/rasters/tests/AcadRasterRig.h"
#include "cadexchange/rasters/tests/ProcessRig.h"

#include "platform/os/FileLock.h"
#include "platform/ui/DialogService.h"

#include <QImage>

using namespace linktest;

namespace {

struct Route {
    const char* name;
    const char* family;
    const char* variant;
    int32_t cadType;
    bool automation;
    std::function<void()> settings; // the link state after the connection
    bool listed;                    // the route's CAD lists its rasters
    const char* routeLine;          // a journal line of the route's attach (contained)
};

std::vector<Route> Routes()
{
    auto noVba = [] { CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.hpPreferVbaMacro = false; };
    return {
        {"AutoCAD automation", "ACAD", "autocad", cadAcad, true, noVba, true, ".AddImage call("},
        {"AutoCAD VBA project", "ACAD", "autocad", cadAcad, false, [] { CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.hpPreferVbaMacro = true; },
         true, "macro ThisDrawing.AttachRaster"},
        {"AutoCAD AutoLISP", "ACAD", "autocad", cadAcad, false, noVba, true, "lisp load "},
        {"AutoCAD LT automation", "ACAD", "autocad-lt", cadAcad, true, noVba, false, ".AddImage call("},
        {"BricsCAD below 22", "ACAD", "bricscad", cadAcad, true, [] { CadLinkSetup().platform.CadVersionNumber = 21; }, true, ".AddImage call("},
        {"BricsCAD from 22", "ACAD", "bricscad", cadAcad, true, [] { CadLinkSetup().platform.CadVersionNumber = 22; }, true, ".AddImage call("},
        {"IntelliCAD 215 (AutoLISP with automation)", "ICAD", "zwcad", cadIcad, true, [] { CadLinkSetup().platform.CadVersion = 215; }, true,
         ".EvaluateLispExpression call(\"(setq CurrentInsUnits"},
        {"IntelliCAD 222 VBA project (degrees)", "ICAD", "gstarcad-2011", cadIcad, true,
         [] { CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.hpPreferVbaMacro = true; }, true, "macro AttachRaster"},
        {"IntelliCAD 233 DXF as a block", "ICAD", "progecad", cadIcad, true,
         [] {
             CadLinkSetup().platform.CadVersion = 233;
             CadLinkSetup().settings.icadUseDXF = true;
         },
         true, ".InsertBlock call("},
    };
}

class AcadAcrossProcesses : public ProcessRig {
protected:
    void Start(const Route& r, const QString& drawing = {})
    {
        QString script = QStringLiteral("document C:\\dwg\\plan.dwg\n") + drawing;
        if (!r.automation) {
            // The user's CAD trusts the link's folder for a load.
            script += QStringLiteral("variable SECURELOAD 0\n");
            ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane"), QStringLiteral("hpUseAutoSettings"),
                                     QStringLiteral("0")));
            ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\") + PlatformSettingsCode(r.cadType, 0),
                                     QStringLiteral("useaxauto"), QStringLiteral("0")));
        }
        StartCadsim(cad, r.family, tree.write(QStringLiteral("script.txt"), script.toUtf8()), r.variant);
        CadLinkSetup().platform.CadType = r.cadType;
        ASSERT_EQ(InitCad(), 1) << Std(LogText());
        DisconnectCad();
        CadLinkSetup().facts.VbaProjectFile = tree.write(QStringLiteral("common/Tarnwell Shared/Hookplane/Hookplane_1_2.dvb"), "project");
        if (r.settings)
            r.settings();
    }
    // A 40 x 20 pixel PNG.
    QString Picture(const QString& relative, Qt::GlobalColor colour) const
    {
        const QString path = tree.file(relative);
        QDir().mkpath(QFileInfo(path).path());
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy useDialogs{dialogs};
};

TEST_F(AcadAcrossProcesses, EachRouteAttachesListsShowsReloadsAndDetaches)
{
    for (const Route& row : Routes()) {
        SCOPED_TRACE(row.name);
        Start(row);
        TRas ras;
        ras.FilePath = Picture(QStringLiteral("maps/plan a.png"), Qt::white);
        ras.y = 5601234.125, ras.x = -7458.5, ras.dimy = 400, ras.dimx = 200, ras.Rotation = 0.3;
        ras.Width = 40, ras.Height = 20;
        ASSERT_EQ(CadAttachRaster(&ras), crDone) << Std(JournalText()) << Std(LogText());
        EXPECT_TRUE(JournalText().contains(QLatin1String(row.routeLine))) << Std(JournalText());
        std::vector<cadsim::Raster> images = RastersOnce(1);
        ASSERT_EQ(images.size(), 1u) << Std(JournalText());
        AcadRasterRig::ExpectDrawnAt(images[0], ras);
        EXPECT_TRUE(os::IsFileLocked(ras.FilePath));

        if (row.listed) {
            QList<PRas> list;
            ASSERT_EQ(CadReadRasterList(list), crDone) << Std(LogText());
            ASSERT_EQ(list.size(), 1);
            AcadRasterRig::ExpectSamePlacement(*list[0], ras);
            EXPECT_EQ(Std(list[0]->AcHandle), Std(images[0].handle));
            EXPECT_EQ(Std(list[0]->FilePath), Std(ras.FilePath));
            ras.AcHandle = list[0]->AcHandle;
            for (PRas& r : list)
                FreeRas(r);
        }
        if (row.listed && row.automation) {
            TRas placed;
            placed.AcHandle = ras.AcHandle;
            ASSERT_EQ(CadGetRaster(&placed), crDone);
            AcadRasterRig::ExpectSamePlacement(placed, ras);
        }
        if (row.automation) {
            EXPECT_EQ(CadSetRasterVisibility(&ras, false), crDone);
            EXPECT_EQ(CadSetRasterTransparency(&ras, true), crDone);
            images = Rasters();
            ASSERT_EQ(images.size(), 1u);
            EXPECT_FALSE(images[0].look.visible);
            EXPECT_TRUE(images[0].look.transparent);
            EXPECT_EQ(CadSetRasterVisibility(&ras, true), crDone);
        }

        // The CAD holds the file: the reload takes the image away under an undo mark, writes, and
        // undoes back to it.
        const QString edited = Picture(QStringLiteral("edit/20261216.png"), Qt::black);
        const QByteArray content = tree.read(QStringLiteral("edit/20261216.png"));
        const QString handle = RastersOnce(1).at(0).handle;
        const qsizetype shown = dialogs.ShownDialogs().size();
        EXPECT_EQ(CadReloadRaster(&ras, edited, false, true), reload::Written) << Std(LogText());
        EXPECT_EQ(dialogs.ShownDialogs().size(), shown) << "the file was free to replace: nothing asked";
        images = RastersOnce(1);
        ASSERT_EQ(images.size(), 1u) << Std(JournalText());
        EXPECT_EQ(Std(images[0].handle), Std(handle)) << "the same image, undone back";
        EXPECT_EQ(Std(images[0].path), Std(ras.FilePath));
        AcadRasterRig::ExpectDrawnAt(images[0], ras);
        EXPECT_EQ(tree.read(QStringLiteral("maps/plan a.png")), content);
        EXPECT_FALSE(QFileInfo::exists(edited));
        EXPECT_TRUE(JournalText().contains(QStringLiteral("undo back"))) << Std(JournalText());
        EXPECT_EQ(dialogs.Pending(), 0);

        CadDetachRaster(&ras);
        EXPECT_TRUE(RastersOnce(0).empty()) << Std(JournalText());
        EXPECT_FALSE(os::IsFileLocked(ras.FilePath));
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        TearDown();
        QDir(tree.file(QStringLiteral("config"))).removeRecursively();
        SetUp();
    }
}

// A raster file whose name holds ESC, detached from AutoCAD reached by DDE alone: typed at the command
// line, ESC would cancel the line and the rest of the name would run as AutoLISP, here deleting every
// entity. The detach is refused and logged; both images stay, and the command line ran nothing else.
TEST_F(AcadAcrossProcesses, AnEscapeInANameRunsNothingOverDde)
{
    const QString keep = Picture(QStringLiteral("maps/keep.png"), Qt::white);
    const QString hostile = Picture(QStringLiteral("maps/map\x1b(while (entnext) (entdel (entnext)))\x1b.png"), Qt::black);
    const Route lisp = Routes()[2];
    ASSERT_STREQ(lisp.name, "AutoCAD AutoLISP");
    QString drawing;
    for (const QString& path : {keep, hostile})
        drawing += QStringLiteral("raster \"%1\" 0 0 40 20 pixels=40,20\n").arg(path);
    Start(lisp, drawing);
    ASSERT_EQ(Rasters().size(), 2u);
    TRas ras;
    ras.FilePath = ras.SavedFilePath = hostile;
    CadDetachRaster(&ras);
    // Whatever was typed has run once a marker typed after it is written.
    EXPECT_TRUE(exchange::CommandLineRan("the test", "the detach")) << Std(JournalText());
    const std::vector<cadsim::Raster> images = Rasters();
    ASSERT_EQ(images.size(), 2u) << Std(JournalText());
    EXPECT_EQ(Std(images[0].path), Std(keep));
    EXPECT_EQ(Std(images[1].path), Std(hostile));
    EXPECT_FALSE(JournalText().contains(QStringLiteral("entdel"))) << Std(JournalText());
    EXPECT_TRUE(LogText().contains(QStringLiteral("Text not sent to the CAD"))) << Std(LogText());
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

// AutoCAD LT, whose VBA runs no check macro: the start-up settles it as LT without VBA, and every later
// connection keeps that, so that its AutoLISP goes through its _LISP command.
TEST_F(AcadAcrossProcesses, AutoCadLtAfterItsFailedCheckListsReloadsAndDetachesThroughItsLispCommand)
{
    const QString file = Picture(QStringLiteral("maps/plan.png"), Qt::white);
    const QString script = QStringLiteral("document C:\\dwg\\plan.dwg\nraster %1 100 200 400 200 pixels=40,20\n").arg(file);
    tree.write(QStringLiteral("common/Tarnwell Shared/Hookplane/Hookplane_1_2.dvb"), "project");
    StartCadsim(cad, "ACAD", tree.write(QStringLiteral("script.txt"), script.toUtf8()), "autocad-lt");
    CadLinkSetup().platform.CadType = cadAcad;
    CadLinkSetup().facts.VbaCheckRequested = true;
    ASSERT_EQ(InitCad(), 1) << Std(LogText());
    DisconnectCad();
    ASSERT_EQ(CadLink().platform.CadVersion, 121);
    ASSERT_FALSE(CadLink().settings.hpUseVbaMacro);

    dialogs.Queue(ui::mrCancel); // only against a hang: a listing the CAD never answers waits in its window
    QList<PRas> list;
    ASSERT_EQ(CadReadRasterList(list), crDone) << Std(JournalText()) << Std(LogText());
    EXPECT_EQ(CadLink().platform.CadVersion, 121);
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty()) << "no wait window";
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(Std(list[0]->FilePath), Std(file));
    EXPECT_TRUE(JournalText().contains(QStringLiteral("_LISP"))) << Std(JournalText());
    EXPECT_FALSE(JournalText().contains(QStringLiteral("Unknown command"))) << Std(JournalText());
    PRas listed = list.takeFirst();
    TRas& ras = *listed;

    const QString edited = Picture(QStringLiteral("edit/20261216.png"), Qt::black);
    const QByteArray content = tree.read(QStringLiteral("edit/20261216.png"));
    EXPECT_EQ(CadReloadRaster(&ras, edited, false, true), reload::Written) << Std(LogText());
    ASSERT_EQ(RastersOnce(1).size(), 1u) << Std(JournalText());
    EXPECT_EQ(tree.read(QStringLiteral("maps/plan.png")), content);

    CadDetachRaster(&ras);
    EXPECT_TRUE(RastersOnce(0).empty()) << Std(JournalText());
    EXPECT_FALSE(os::IsFileLocked(file));
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty()) << Std(LogText());
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    FreeRas(listed);
}

} // namespace
