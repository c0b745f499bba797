// The user's whole path with the window in this process, the real link installed as the program installs
// it, and the simulated CAD's program in another process: load the example scan, calibrate it, attach
// the new raster, list the drawing's rasters, invert the new raster and reload it in the CAD, detach it.
// Each step runs the handler that its button or menu item runs; cadsim's journal and drawing are read
// after it. Every wait is bounded.
#include "CadsimWindowTest.h"
#include "cadsim/model/Journal.h"
#include "core/Bitmap.h"
#include "core/VTimgcvt.h"
#include "core/widgets/Wait.h"
#include "platform/os/FileLock.h"
#include "platform/os/TempFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

namespace {

struct Cad {
    const char* name;
    const char* family;    // cadsim's family and the window's CAD code
    const char* document;  // the drawing cadsim opens
    int32_t cadType;
    bool automation;       // off: AutoLISP on AutoCAD
    // The journal's lines of an attach and a detach start so, and end with the quoted path; those of a
    // reload of the same file start so.
    QString attached;
    QString detached;
    QStringList reload;
};

using Drawn = CadsimDrawn;

// Corners from a world file: the lower-left corner (northing, easting) and the extents.
struct Placement {
    double x = 0, y = 0, dimx = 0, dimy = 0;
};

class UserPath : public CadsimWindowTest {
protected:
    void StartCad(const Cad& c) { CadsimWindowTest::StartCad(c.family, c.document, c.automation); }

    // The raster the world file beside the image places, upright.
    static Placement FromWorldFile(const QString& worldFile, const QString& image)
    {
        QString text;
        EXPECT_TRUE(os::ReadTextFile(worldFile, text)) << worldFile.toStdString();
        const QStringList l = os::SplitLines(text);
        Bitmap b;
        EXPECT_EQ(LoadBitmapFile(b, image), 0);
        if (l.size() < 6)
            return {};
        EXPECT_EQ(l[1].toDouble(), 0);
        EXPECT_EQ(l[2].toDouble(), 0);
        const double a = l[0].toDouble(), e = l[3].toDouble(), c = l[4].toDouble(), f = l[5].toDouble();
        const double top = f - e / 2;
        return {top + e * b.Height(), c - a / 2, -e * b.Height(), a * b.Width()};
    }
    // Drawing axes: x easting, y northing.
    static Placement Of(const Drawn& d) { return {d.y, d.x, d.height, d.width}; }
    static Placement Of(const TRas& r) { return {r.x, r.y, r.dimx, r.dimy}; }
    static void SamePlace(const Placement& got, double rotation, const Placement& p, double heightTolerance)
    {
        EXPECT_NEAR(got.x, p.x, 1e-6);
        EXPECT_NEAR(got.y, p.y, 1e-6);
        EXPECT_NEAR(got.dimy, p.dimy, 1e-6);
        EXPECT_NEAR(got.dimx, p.dimx, heightTolerance);
        EXPECT_EQ(rotation, 0);
    }
    static void Trigger(TZevEdu& w, const char* name)
    {
        if (auto* a = w.Find<QAction>(QLatin1String(name))) {
            EXPECT_TRUE(a->isEnabled()) << name;
            a->trigger();
        } else if (auto* b = w.Find<QAbstractButton>(QLatin1String(name))) {
            EXPECT_TRUE(b->isEnabled()) << name;
            b->click();
        } else {
            ADD_FAILURE() << "no command " << name;
        }
        QApplication::processEvents();
    }
    static void SelectOnly(TZevEdu& w, const QString& path)
    {
        auto* view = w.Find<QTreeWidget>(QStringLiteral("ListViewRas"));
        view->clearSelection();
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            if (view->topLevelItem(i)->text(1) == path)
                view->topLevelItem(i)->setSelected(true);
        w.UpdateRasterEditButtons();
    }
    // The files with content in the private temporary folder, sorted (the link's own folders aside).
    static QStringList TemporaryFiles()
    {
        QStringList files;
        for (const QFileInfo& f : QDir(os::PrivateTempDir()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
            if (f.size() > 0)
                files << f.absoluteFilePath();
        return files;
    }
    void WalkThePath(const Cad& c, double heightTolerance);
};

void UserPath::WalkThePath(const Cad& c, double heightTolerance)
{
    StartCad(c);
    if (!CadRuns())
        return;
    const QString maps = tree.file(QStringLiteral("maps/") + QLatin1String(c.name));
    QDir().mkpath(maps);
    const QString scan = maps + QStringLiteral("/scan.png");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));
    const QString points = maps + QStringLiteral("/scan.kal");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.kal"), points));
    const QString calibrated = maps + QStringLiteral("/scan_calibrated.tif");
    const QString worldFile = maps + QStringLiteral("/scan_calibrated.tfw");

    TZevEdu w({QLatin1String(c.family)});
    w.FormShow();
    w.show();
    QApplication::processEvents();
    ASSERT_EQ(w.CadTypeValue(), c.cadType) << DialogTexts();
    NewJournal();

    // Load the example scan at (0, 0), a drawing unit a pixel: it is the source and in the drawing.
    dialogs.Queue(ui::mrOk, scan);
    PlaceAtOrigin();
    w.Rasters().MenuLoadRasterFromFileClick();
    ASSERT_NE(w.SourceRaster(), nullptr) << DialogTexts();
    EXPECT_EQ(JournalGets({{c.attached, cadsim::QuoteText(scan)}}), QString());
    std::vector<Drawn> drawn = Rasters();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].path, scan);
    EXPECT_NEAR(drawn[0].x, 0, 1e-9);
    EXPECT_NEAR(drawn[0].y, 0, 1e-9);
    EXPECT_NEAR(drawn[0].width, 640, 1e-9);
    EXPECT_NEAR(drawn[0].height, 480, 1e-9);

    // Calibrate it on the example's control points: the settings window, the progress, the new file's
    // name. The new raster goes to the drawing at once; its georeference comes from the destination's menu.
    dialogs.Queue(ui::mrOk, points);
    w.CalPage().Wczytajpunktykalibracji1Click();
    dialogs.Queue(ui::mrOk);
    dialogs.Queue(ui::ScriptedPolicy::Answer{}); // the progress window ends by itself
    dialogs.Queue(ui::mrOk, calibrated);
    w.CalPage().Button4Click();
    EXPECT_EQ(dialogs.Pending(), 0) << DialogTexts();
    PRas made = w.DestinationRaster();
    ASSERT_NE(made, nullptr) << DialogTexts();
    ASSERT_EQ(made->FilePath, calibrated);
    EXPECT_EQ(JournalGets({{c.attached, cadsim::QuoteText(calibrated)}}), QString());
    Trigger(w, "MenuItemSaveGeorefDest");
    ASSERT_TRUE(QFile::exists(worldFile));
    const Placement world = FromWorldFile(worldFile, calibrated);
    drawn = Rasters();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].path, calibrated);
    SamePlace(Of(drawn[1]), drawn[1].rotation, world, heightTolerance);
    EXPECT_TRUE(os::IsFileLocked(calibrated));

    // The drawing's rasters in the list: both, the new one at its world file's corners.
    w.UpdateRasterList();
    EXPECT_EQ(RasterListCaptions(w), (QStringList{QStringLiteral("*scan.png"), QStringLiteral("scan_calibrated.tif")}));
    ASSERT_EQ(w.RasLst().size(), 2);
    SamePlace(Of(*w.RasLst()[1]), w.RasLst()[1]->Rotation, world, heightTolerance);
    NewJournal();

    // Invert it over the whole raster: the file is replaced while the CAD holds it and shows it again.
    Bitmap before;
    ASSERT_EQ(LoadBitmapFile(before, calibrated), 0);
    SelectOnly(w, calibrated);
    dialogs.Queue(ui::mrOk); // the file will be replaced
    Trigger(w, "ToolButtonInversion");
    Trigger(w, "MenuItemEditAll");
    QList<std::pair<QString, QString>> reload;
    for (const QString& start : c.reload)
        reload.append({start, QString()});
    EXPECT_EQ(JournalGets(reload), QString());
    Bitmap after;
    ASSERT_EQ(LoadBitmapFile(after, calibrated), 0);
    ASSERT_EQ(after.Width(), before.Width());
    ASSERT_EQ(after.Height(), before.Height());
    for (const auto& [x, y] : {std::pair{0, 0}, {before.Width() / 2, before.Height() / 3}, {before.Width() - 1, before.Height() - 1}}) {
        const QRgb was = before.PixelColor(x, y), now = after.PixelColor(x, y);
        EXPECT_EQ(qRed(now), 255 - qRed(was)) << x << "," << y;
    }
    drawn = Rasters();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].path, calibrated);
    SamePlace(Of(drawn[1]), drawn[1].rotation, world, heightTolerance);
    EXPECT_TRUE(os::IsFileLocked(calibrated));

    // Detach it: the scan stays, the file stays on disk and is free.
    SelectOnly(w, calibrated);
    Trigger(w, "ToolButtonDelete");
    EXPECT_EQ(JournalGets({{c.detached, cadsim::QuoteText(calibrated)}}), QString());
    drawn = Rasters();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].path, scan);
    EXPECT_FALSE(os::IsFileLocked(calibrated));
    EXPECT_EQ(RasterListCaptions(w), QStringList{QStringLiteral("*scan.png")});

    // No file lost. The temporary folder holds the edit's undo copy and the calibration's report while the
    // window runs, and nothing once it is closed (the empty files that reserve names go with the program).
    for (const QString& f : {scan, points, calibrated, worldFile})
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    EXPECT_EQ(QDir(maps).entryList(QDir::Files).size(), 4) << QDir(maps).entryList(QDir::Files).join(u' ').toStdString();
    QStringList kept{made->uFile, CalState().ReportPath};
    kept.sort();
    EXPECT_EQ(TemporaryFiles(), kept);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    w.close();
    EXPECT_EQ(TemporaryFiles(), QStringList());
}

TEST_F(UserPath, MicroStationV8)
{
    WalkThePath({"MicroStation V8", "USTN", "C:\\dgn\\plan.dgn", cadUstn8, true, QStringLiteral("raster attached "),
                 QStringLiteral("raster detached "),
                 {QStringLiteral("mark"), QStringLiteral("raster detached"), QStringLiteral("undo mark"), QStringLiteral("raster redrawn")}},
                1e-6);
}

// The CAD holds the calibrated file: the reload detaches it under an undo mark and undoes back to it.
const QStringList kAcadReload{QStringLiteral("command \"_Undo _Mark"), QStringLiteral("image detach"), QStringLiteral("undo back")};

TEST_F(UserPath, AutoCad)
{
    WalkThePath({"automation", "ACAD", "C:\\dwg\\plan.dwg", cadAcad, true, QStringLiteral("image attach "), QStringLiteral("image detach "), kAcadReload},
                1e-6);
}

// Without automation (the DDE route): the listing prints each image's file and corner itself.
TEST_F(UserPath, AutoCadByAutoLisp)
{
    WalkThePath({"AutoLISP", "ACAD", "C:\\dwg\\plan.dwg", cadAcad, false, QStringLiteral("image attach "), QStringLiteral("image detach "), kAcadReload},
                1e-6);
}

// The CAD ends while it keeps the attach busy and the wait window is up, as a person closing it: the
// attach fails, and the person is told so.
TEST_F(UserPath, ACadEndedDuringABusyAttachIsToldAsAFailedAttach)
{
    linktest::StartCadsim(cad, "ACAD", tree.write(QStringLiteral("busy.cadsim"), "document C:\\dwg\\plan.dwg\nbusy member AddImage 2 60000\n"));
    ASSERT_TRUE(CadRuns());
    const QString scan = tree.file(QStringLiteral("scan.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));
    TZevEdu w({QStringLiteral("ACAD")});
    w.FormShow();
    w.show();
    QApplication::processEvents();
    // The CAD is ended once the wait window shows.
    QTimer ender;
    QObject::connect(&ender, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TWaitFrm*>(top) && top->isVisible()) {
                ender.stop();
                cad->kill();
                cad->waitForFinished(30000);
            }
    });
    ender.start(20);
    const qsizetype shown = dialogs.ShownDialogs().size();
    dialogs.Queue(ui::mrOk, scan);
    PlaceAtOrigin();
    w.Rasters().MenuLoadRasterFromFileClick();
    ender.stop();
    EXPECT_FALSE(CadRuns()) << "no wait window";
    QStringList texts;
    for (const auto& d : dialogs.ShownDialogs().mid(shown))
        texts << (d.formName.isEmpty() ? d.text : d.formName);
    ASSERT_EQ(texts.size(), 3) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.last(), QStringLiteral("Nie wstawiono rastra scan.png do rysunku: program AutoCAD został zamknięty w "
                                           "trakcie operacji."));
    EXPECT_TRUE(w.RasLst().isEmpty());
    w.close();
}

// The CAD ends inside the attach of the calibrated raster: the person is told once, that the raster was not
// attached, and not again that no CAD runs; the raster stays out of the list, the file on disk.
TEST_F(UserPath, ACadEndedDuringTheCalibrationsAttachIsToldOnce)
{
    struct Row {
        const char* family;
        const char* cad; // as the message names it
        // The drawing's script; the source is the drawing's scan (picked) or loaded from its file.
        const char* script;
        bool picksTheScan;
    };
    const Row rows[] = {
        {"ACAD", "AutoCAD", "document C:\\dwg\\plan.dwg\nraster %1 0 0 640 480 handle=2A0 pixels=640,480\npick 2A0\ndie-in AddImage 1\n", true},
        {"USTN", "MicroStation", "document C:\\dgn\\plan.dgn\ndie-in Attach 2\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.family);
        const QString scan = tree.file(QStringLiteral("%1/scan.png").arg(QLatin1String(row.family)));
        QDir().mkpath(QFileInfo(scan).absolutePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));
        linktest::StartCadsim(cad, row.family,
                              tree.write(QStringLiteral("%1.cadsim").arg(QLatin1String(row.family)),
                                         QString::fromLatin1(row.script).replace(QStringLiteral("%1"), scan).toUtf8()));
        ASSERT_TRUE(CadRuns());
        {
            TZevEdu w({QLatin1String(row.family)});
            w.FormShow();
            w.show();
            QApplication::processEvents();
            if (row.picksTheScan) {
                w.Rasters().MenuLoadExistingRasterClick();
            } else {
                dialogs.Queue(ui::mrOk, scan);
                PlaceAtOrigin();
                w.Rasters().MenuLoadRasterFromFileClick();
            }
            ASSERT_NE(w.SourceRaster(), nullptr) << DialogTexts();
            ASSERT_TRUE(w.Batch().LoadCpFromFile(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.kal")));
            const QString calibrated = tree.file(QStringLiteral("%1/calibrated.tif").arg(QLatin1String(row.family)));
            dialogs.Queue(ui::mrOk);                     // the calibration's settings
            dialogs.Queue(ui::ScriptedPolicy::Answer{}); // the progress window ends by itself
            dialogs.Queue(ui::mrOk, calibrated);
            const qsizetype asked = dialogs.ShownDialogs().size() + 3;
            w.CalPage().Button4Click();
            EXPECT_EQ(dialogs.Pending(), 0) << DialogTexts();
            ASSERT_TRUE(cad->waitForFinished(240000)) << "the CAD did not end";
            QStringList told;
            for (const auto& d : dialogs.ShownDialogs().mid(asked))
                told << (d.formName.isEmpty() ? d.text : d.formName);
            EXPECT_EQ(told, QStringList{QStringLiteral("Nie wstawiono rastra calibrated.tif do rysunku: program %1 został "
                                                       "zamknięty w trakcie operacji.")
                                            .arg(QLatin1String(row.cad))});
            EXPECT_TRUE(QFile::exists(calibrated));
            ASSERT_NE(w.DestinationRaster(), nullptr);
            EXPECT_FALSE(w.RasLst().contains(w.DestinationRaster()));
            w.close();
        }
        Next();
    }
}

// After the CAD closed, one command tells the person once that no CAD runs, however often it tries to
// connect; the next command tells it again.
TEST_F(UserPath, ACadEndedIsToldOnceACommand)
{
    const QString scan = tree.file(QStringLiteral("scan.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));
    linktest::StartCadsim(cad, "ACAD",
                          tree.write(QStringLiteral("drawing.cadsim"),
                                     QStringLiteral("document C:\\dwg\\plan.dwg\nraster %1 0 0 640 480 handle=2A0 pixels=640,480\npick 2A0\n")
                                         .arg(scan)
                                         .toUtf8()));
    ASSERT_TRUE(CadRuns());
    TZevEdu w({QStringLiteral("ACAD")});
    w.FormShow();
    w.show();
    QApplication::processEvents();
    w.Rasters().MenuLoadExistingRasterClick();
    ASSERT_NE(w.SourceRaster(), nullptr) << DialogTexts();
    ASSERT_TRUE(w.Batch().LoadCpFromFile(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.kal")));
    cad->kill();
    ASSERT_TRUE(cad->waitForFinished(240000));

    const auto noCadWindows = [&](qsizetype from) {
        int count = 0;
        for (const auto& d : dialogs.ShownDialogs().mid(from))
            count += d.formName == QLatin1String("HookplanerunerrFrm");
        return count;
    };
    auto* calibrate = w.Find<QToolButton>(QStringLiteral("ButtonWarp"));
    ASSERT_NE(calibrate, nullptr);
    for (int command = 1; command <= 2; ++command) {
        SCOPED_TRACE(command);
        const qsizetype shown = dialogs.ShownDialogs().size();
        dialogs.Queue(ui::mrOk);                       // the calibration's settings
        dialogs.Queue(ui::ScriptedPolicy::Answer{});   // the progress window ends by itself
        dialogs.Queue(ui::mrOk, tree.file(QStringLiteral("calibrated%1.tif").arg(command)));
        calibrate->click();
        EXPECT_EQ(noCadWindows(shown), 1) << DialogTexts();
        EXPECT_TRUE(QFile::exists(tree.file(QStringLiteral("calibrated%1.tif").arg(command)))) << DialogTexts();
    }
    w.close();
}

} // namespace
