// Finding a folder's georeferenced rasters and attaching those the user points at: the folder search on a
// real tree, the window's OK button, and the command on the fake CAD.
#include "mainwindow/tests/QtPrinting.h"
#include "mainwindow/tests/rasters/RasterTestSupport.h"
#include "calibration/GeoTiff.h"
#include "calibration/RasterRecord.h"
#include "calibration/WorldFile.h"
#include "core/AppIniFile.h"
#include "core/CadObjDefs.h"
#include "core/widgets/VtThread.h"
#include "mainwindow/rasters/FindAndAttachFrm.h"
#include "mainwindow/rasters/search/FindRasters.h"
#include "platform/os/FileLock.h"
#include "platform/ui/Tick.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QStringList Names(const QStringList& paths, const QString& root)
{
    QStringList names;
    for (const QString& p : paths)
        names << QDir(root).relativeFilePath(p);
    return names;
}

QStringList CandidateNames(const QList<PRas>& candidates, const QString& root)
{
    QStringList paths;
    for (PRas r : candidates)
        paths << r->FilePath;
    QStringList names = Names(paths, root);
    names.sort();
    return names;
}

struct Candidates {
    QList<PRas> list;
    ~Candidates()
    {
        for (PRas& r : list)
            FreeRas(r);
    }
};

class FindRastersTree : public RasterWindowTest {
protected:
    const QString odd = QStringLiteral("m;n\"o$(touch x).png");
    const QString oddTiff = QStringLiteral("g;\"$(id).tif");
    os::FileLock lock;

    // a.tif+a.tfw, b.tif, c.txt, x.tiff+x.tfw, x.ti, x.iff, README, locked.tif+locked.tfw (held locked),
    // sub/s.jpg+s.jgw, and a PNG with a world file whose name holds ";", '"' and "$(".
    void SetUp() override
    {
        Image(QStringLiteral("a.tif"), 40, 30, true, 1000, 2000);
        Image(QStringLiteral("b.tif"));
        tree.write(QStringLiteral("c.txt"), "text");
        Image(QStringLiteral("x.tiff"), 40, 30, true, 1100, 2000);
        tree.write(QStringLiteral("x.ti"), "x");
        tree.write(QStringLiteral("x.iff"), "x");
        tree.write(QStringLiteral("README"), "read me");
        ASSERT_TRUE(lock.Lock(Image(QStringLiteral("locked.tif"), 40, 30, true, 1200, 2000)));
        Image(QStringLiteral("sub/s.jpg"), 40, 30, true, 1300, 2000);
        Image(odd, 40, 30, true, 1400, 2000);
    }

    void Find(const TFindRastersChoice& choice, QStringList& files, QList<PRas>& candidates) const
    {
        FindRasters(choice, tree.path(), files, candidates);
    }
};

TEST_F(FindRastersTree, KeepsAcceptedUnlockedFilesAndReadsTheirWorldFiles)
{
    const struct {
        const char* name;
        bool subfolders;
        bool tif;
        QStringList files;
        QStringList candidates;
    } cases[] = {
        {"one folder", false, true,
         {"a.tif", "b.tif", odd, "x.tiff"},
         {"a.tif", odd, "x.tiff"}},
        {"with sub-folders", true, true,
         {"a.tif", "b.tif", odd, "x.tiff", "sub/s.jpg"},
         {"a.tif", odd, "sub/s.jpg", "x.tiff"}},
        {"without TIF", true, false, {odd, "sub/s.jpg"}, {odd, "sub/s.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFindRastersChoice choice;
        choice.Subfolders = c.subfolders;
        choice.TIF = c.tif;
        QStringList files;
        Candidates found;
        Find(choice, files, found.list);
        EXPECT_EQ(Names(files, tree.path()), c.files);
        EXPECT_EQ(CandidateNames(found.list, tree.path()), c.candidates);
    }
}

// A FIFO named like a raster with a world file beside it (anyone may leave one in a shared folder) is
// no candidate, and the search does not wait on it.
TEST_F(FindRastersTree, OnlyRegularFilesAreCandidates)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.file("trap.tif")).constData(), 0644), 0);
    tree.write(QStringLiteral("trap.tfw"), "1\n0\n0\n-1\n3000\n2000\n");
    QStringList files;
    Candidates found;
    Find(TFindRastersChoice{}, files, found.list);
    EXPECT_EQ(Names(files, tree.path()), (QStringList{"a.tif", "b.tif", odd, "x.tiff"}));
    EXPECT_EQ(CandidateNames(found.list, tree.path()), (QStringList{"a.tif", odd, "x.tiff"}));
}

TEST_F(FindRastersTree, CandidatesCarryTheWorldFilesPlacement)
{
    QStringList files;
    Candidates found;
    Find(TFindRastersChoice{}, files, found.list);
    const auto a = std::find_if(found.list.begin(), found.list.end(),
                                [](PRas r) { return r->FilePath.endsWith(QStringLiteral("/a.tif")); });
    ASSERT_NE(a, found.list.end());
    EXPECT_EQ((*a)->SavedFilePath, (*a)->FilePath);
    EXPECT_DOUBLE_EQ((*a)->x, 1000);
    EXPECT_DOUBLE_EQ((*a)->y, 2000);
    EXPECT_DOUBLE_EQ((*a)->dimx, 30);
    EXPECT_DOUBLE_EQ((*a)->dimy, 40);
    EXPECT_EQ((*a)->Image0, nullptr);
}

TEST_F(FindRastersTree, GeoTiffTagsAreReadOnlyWhenTicked)
{
    SKIP_WITHOUT_TOOL("geotifcp");
    SKIP_WITHOUT_TOOL("listgeo");
    // A GeoTIFF without world file, named so that a shell would split or run it.
    const QString path = Image(oddTiff, 40, 30, true, 1500, 2500);
    TRas placed;
    placed.FilePath = path;
    ASSERT_EQ(ReadWorldFile(placed), 1);
    ASSERT_EQ(SaveGeoTiff(placed, nullptr), 1);
    ASSERT_TRUE(QFile::remove(WorldFileName(path)));

    for (const bool geoTiff : {false, true}) {
        SCOPED_TRACE(geoTiff);
        TFindRastersChoice choice;
        choice.GeoTIFF = geoTiff;
        QStringList files;
        Candidates found;
        Find(choice, files, found.list);
        EXPECT_TRUE(Names(files, tree.path()).contains(oddTiff));
        const QStringList names = CandidateNames(found.list, tree.path());
        EXPECT_EQ(names.contains(oddTiff), geoTiff);
        for (PRas r : found.list)
            if (r->FilePath == path) {
                EXPECT_NEAR(r->x, 1500, 1e-3);
                EXPECT_NEAR(r->y, 2500, 1e-3);
                EXPECT_NEAR(r->dimx, 30, 2e-3);
                // Pixel counts too, so that an attach can write the world file.
                EXPECT_EQ(r->Width, 40);
                EXPECT_EQ(r->Height, 30);
            }
    }
}

TEST(FindRastersExtensions, WholeExtensionsOfTheTickedTypes)
{
    TFindRastersChoice all;
    TFindRastersChoice onlyPng;
    onlyPng.BMP = onlyPng.TIF = onlyPng.JPG = false;
    const struct {
        const char* path;
        const TFindRastersChoice& choice;
        bool accepted;
    } cases[] = {
        {"/m/a.TIF", all, true},     {"/m/a.tiff", all, true},   {"/m/a.Jpeg", all, true},
        {"/m/a.bmp", all, true},     {"/m/a.png", onlyPng, true}, {"/m/a.tif", onlyPng, false},
        {"/m/README", all, false},   {"/m/a.", all, false},       {"/m/a.ti", all, false},
        {"/m/a.iff", all, false},    {"/m/a.F", all, false},      {"/m/a.tif.txt", all, false},
        {"/m/a.pn", all, false},     {"/m/a.peg", all, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAcceptedRasterFile(QString::fromUtf8(c.path), AcceptedRasterExtensions(c.choice)), c.accepted)
            << c.path;
}

TEST(FindAndAttachForm, OkButtonNeedsAFileTypeAGeoreferenceAndAnExistingFolder)
{
    testsupport::TempTree tree;
    TFindAndAttachFrm form;
    const QString missing = tree.file(QStringLiteral("missing"));
    const struct {
        const char* name;
        bool types;
        bool georefs;
        QString folder;
        bool enabled;
    } cases[] = {
        {"all given", true, true, tree.path(), true},
        {"no file type", false, true, tree.path(), false},
        {"no georeference", true, false, tree.path(), false},
        {"missing folder", true, true, missing, false},
        {"empty folder", true, true, QString(), false},
        {"a file, not a folder", true, true, tree.write(QStringLiteral("f.txt"), "x"), false},
    };
    const QList<QCheckBox*> types{form.CheckBoxBMP, form.CheckBoxTIF, form.CheckBoxJPG, form.CheckBoxPNG};
    const QList<QCheckBox*> georefs{form.CheckBoxWordFile, form.CheckBoxGeoTIFF, form.CheckBoxGEO};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each box in turn is the one ticked, through a click as the user gives it.
        for (int k = 0; k < 4; ++k) {
            const auto tick = [](const QList<QCheckBox*>& boxes, bool any, int which) {
                for (int i = 0; i < boxes.size(); ++i)
                    boxes[i]->setChecked((any && i == which) != (i == 0));
                boxes[0]->click(); // box 0 reaches its state by the click
            };
            tick(types, c.types, k);
            tick(georefs, c.georefs, k % 3);
            form.EditFolder->setText(c.folder);
            EXPECT_EQ(form.BitBtnOK->isEnabled(), c.enabled) << k;
        }
    }
    // A folder made after the text was typed counts once a box is clicked.
    form.EditFolder->setText(missing);
    EXPECT_FALSE(form.BitBtnOK->isEnabled());
    ASSERT_TRUE(QDir().mkpath(missing));
    form.CheckBoxGEO->click();
    EXPECT_TRUE(form.BitBtnOK->isEnabled());
}

// The command on the fake CAD.
class FindAndAttach : public RasterWindowTest {
protected:
    ui::ScopedTickInterval tick{5};
    QString folder = tree.file(QStringLiteral("maps"));

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        Start();
        fake->Calls.clear();
    }
    // A raster of 40 x 30 units in the folder with its world file, lower-left at (x, y).
    QString Map(const QString& name, double x, double y)
    {
        return Image(QStringLiteral("maps/") + name, 40, 30, true, x, y);
    }
    // maps/t.tif placed at (5000, 5000) and turned by rotation, its world file saved; its corners in xs, ys.
    void TurnedMap(double rotation, std::array<double, 4>& xs, std::array<double, 4>& ys)
    {
        TRas turned;
        turned.FilePath = Map(QStringLiteral("t.tif"), 0, 0);
        ASSERT_EQ(ReadWorldFile(turned), 1);
        turned.x = 5000, turned.y = 5000, turned.Rotation = rotation;
        ASSERT_EQ(SaveWorldFile(turned), 1);
        RasterCorners(turned, xs, ys);
    }
    // Runs the command: the window answers OK after `fill`; `whileSearching` acts in the progress window.
    void Run(std::function<void(TFindAndAttachFrm&)> fill, std::function<void(TVtThreadFrm&)> whileSearching = {})
    {
        ui::ScriptedPolicy::Answer a;
        a.result = ui::mrOk;
        a.act = [this, fill](QDialog* d) {
            auto* form = qobject_cast<TFindAndAttachFrm*>(d);
            ASSERT_NE(form, nullptr);
            form->EditFolder->setText(folder);
            if (fill)
                fill(*form);
        };
        dialogs.Queue(a);
        if (whileSearching)
            dialogs.Queue(ui::ScriptedPolicy::Answer{ui::mrNone, {}, [whileSearching](QDialog* d) {
                                                         whileSearching(*static_cast<TVtThreadFrm*>(d));
                                                     }});
        w->Rasters().MenuItemFindAndAttachClick();
    }
    QStringList Prompts() const
    {
        QStringList prompts;
        for (const QString& call : fake->Calls)
            if (call.startsWith(QStringLiteral("ShowCadPrompt: ")))
                prompts << call.mid(15);
        return prompts;
    }
    QStringList Attached() const
    {
        QStringList names;
        for (const FakeCad::Raster& r : fake->Rasters)
            names << QFileInfo(r.FilePath).fileName();
        return names;
    }
    // Only the command's window and the progress window were shown: no message box.
    void ExpectNoDialog() const
    {
        for (const auto& shown : dialogs.ShownDialogs())
            EXPECT_TRUE(shown.formName == u"FindAndAttachFrm" || shown.formName == u"VtThreadFrm")
                << shown.caption.toStdString() << " / " << shown.text.toStdString();
    }
    static QString Title() { return QStringLiteral("Szukanie rastrów"); }
    static QString Searching() { return Title() + QStringLiteral("|Tworzenie listy plików..."); }
    static QString Inserted(int n) { return Title() + QStringLiteral("|Znaleziono i wstawiono %1 rastrów.").arg(n); }
    static QString NoneHere() { return Title() + QStringLiteral("|Nie znaleziono żadnych rastrów w tym miejscu."); }
};

TEST_F(FindAndAttach, RectangleAttachesRastersWhollyInsideAndRepeatsUntilCancelled)
{
    Map(QStringLiteral("a.tif"), 1000, 2000); // corners 1000..1030 north, 2000..2040 east
    Map(QStringLiteral("b.png"), 1100, 2000);
    fake->ScriptRect(1000, 2000, 1030, 2039.5); // a without its east edge
    fake->ScriptRect(999, 1999, 1031, 2041);    // a whole
    fake->ScriptRect(1000, 2000, 1130, 2040);   // a again and b, its corners on the borders
    Run([](TFindAndAttachFrm& f) { f.CheckBoxRepeating->setChecked(true); });

    EXPECT_EQ(Attached(), (QStringList{QStringLiteral("a.tif"), QStringLiteral("b.png")}));
    EXPECT_EQ(Prompts(), (QStringList{Searching(), NoneHere(), Inserted(1), Inserted(1), QStringLiteral("|")}));
    EXPECT_EQ(fake->CallCount(QStringLiteral("GetCadRect")), 4);
    EXPECT_TRUE(fake->Calls.contains(QStringLiteral("GetCadRect:  Wskaż prostokąt:")));
    // The attached rasters are listed.
    EXPECT_EQ(RasterListCaptions(*w), (QStringList{QStringLiteral("a.tif"), QStringLiteral("b.png")}));
    EXPECT_EQ(AppIniReadString(QStringLiteral("Setup"), QStringLiteral("LastFindRasterFolder"), QString()), folder);
    EXPECT_FALSE(fake->LinkIsOpen());
    ExpectNoDialog();
}

TEST_F(FindAndAttach, ThreeCornersInsideAreNotEnough)
{
    // Only a turned raster can have three corners in an axis-parallel rectangle and one outside.
    std::array<double, 4> xs{}, ys{};
    ASSERT_NO_FATAL_FAILURE(TurnedMap(0.3, xs, ys));
    // A box over every corner but the upper-right (index 2) one.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (int k : {0, 1, 3}) {
        minX = std::min(minX, xs[k]), maxX = std::max(maxX, xs[k]);
        minY = std::min(minY, ys[k]), maxY = std::max(maxY, ys[k]);
    }
    ASSERT_FALSE(Rect2DContains(MakeRect2D(minX, minY, maxX, maxY), MakePoint2D(xs[2], ys[2])));
    fake->ScriptRect(minX, minY, maxX, maxY);
    Run({});
    EXPECT_TRUE(Attached().isEmpty());
    EXPECT_EQ(Prompts(), (QStringList{Searching(), NoneHere()}));
}

TEST_F(FindAndAttach, PointAttachesTheRasterWhoseTurnedOutlineHoldsIt)
{
    std::array<double, 4> xs{}, ys{};
    ASSERT_NO_FATAL_FAILURE(TurnedMap(0.5, xs, ys));
    double minX = 1e9, minY = 1e9;
    for (int k = 0; k < 4; ++k)
        minX = std::min(minX, xs[k]), minY = std::min(minY, ys[k]);
    // Inside the outline's box but outside the outline, then at the outline's centre.
    fake->ScriptPoint(minX + 0.5, minY + 0.5, 0);
    fake->ScriptPoint((xs[0] + xs[2]) / 2, (ys[0] + ys[2]) / 2, 0);
    Run([](TFindAndAttachFrm& f) {
        f.RadioButtonPoint->setChecked(true);
        f.CheckBoxRepeating->setChecked(true);
    });
    EXPECT_EQ(Attached(), QStringList{QStringLiteral("t.tif")});
    EXPECT_EQ(Prompts(), (QStringList{Searching(), NoneHere(), Inserted(1), QStringLiteral("|")}));
    EXPECT_TRUE(fake->Calls.contains(QStringLiteral("GetCadPoint:  Wskaż punkt na rysunku:")));
}

TEST_F(FindAndAttach, ARasterOfTheListIsNeverAttachedAgain)
{
    const QString a = Map(QStringLiteral("a.tif"), 1000, 2000);
    FakeCad::Raster drawn;
    drawn.FilePath = a;
    drawn.x = 1000, drawn.y = 2000, drawn.dimx = 30, drawn.dimy = 40, drawn.Width = 40, drawn.Height = 30;
    fake->AddRaster(drawn);
    w->UpdateRasterList();
    ASSERT_EQ(w->RasLst().size(), 1);
    fake->Calls.clear();
    fake->ScriptRect(0, 0, 9000, 9000);
    Run({});
    EXPECT_EQ(fake->Rasters.size(), 1u);
    EXPECT_EQ(fake->CallCount(QStringLiteral("CadAttachRasterEx")), 0);
    EXPECT_EQ(Prompts(), (QStringList{Searching(), NoneHere()}));
}

TEST_F(FindAndAttach, ARefusedAttachIsNotCountedAndStaysACandidate)
{
    Map(QStringLiteral("a.tif"), 1000, 2000);
    Map(QStringLiteral("p.png"), 1100, 2000);
    fake->RefusedFormats << QStringLiteral("png");
    fake->ScriptRect(0, 0, 9000, 9000);
    fake->ScriptRect(0, 0, 9000, 9000);
    Run([](TFindAndAttachFrm& f) { f.CheckBoxRepeating->setChecked(true); });
    EXPECT_EQ(Attached(), QStringList{QStringLiteral("a.tif")});
    EXPECT_EQ(Prompts(), (QStringList{Searching(), Inserted(1), NoneHere(), QStringLiteral("|")}));
    // Offered to the CAD at each pick.
    int offers = 0;
    for (const QString& call : fake->Calls)
        offers += call.startsWith(QStringLiteral("CadAttachRasterEx: ")) && call.contains(QStringLiteral("p.png"));
    EXPECT_EQ(offers, 2);
}

TEST_F(FindAndAttach, ABreakReportsAbortedAndAttachesNothing)
{
    Map(QStringLiteral("a.tif"), 1000, 2000);
    fake->ScriptRect(0, 0, 9000, 9000);
    ImageConverterSettings.LoadViaTempCopy = true;
    bool tempCopiesDuringSearch = true;
    Run({}, [&](TVtThreadFrm& progress) {
        tempCopiesDuringSearch = ImageConverterSettings.LoadViaTempCopy;
        progress.ButtonBreak->click();
    });
    EXPECT_FALSE(tempCopiesDuringSearch);
    EXPECT_TRUE(ImageConverterSettings.LoadViaTempCopy);
    ImageConverterSettings.LoadViaTempCopy = false;
    EXPECT_EQ(Prompts(), (QStringList{Searching(), Title() + QStringLiteral("|Przerwano.")}));
    EXPECT_EQ(fake->CallCount(QStringLiteral("GetCadRect")), 0);
    EXPECT_TRUE(fake->Rasters.empty());
    ExpectNoDialog();
}

TEST_F(FindAndAttach, NothingFoundAndAFolderGoneAreReported)
{
    Image(QStringLiteral("maps/plain.tif")); // no georeference
    fake->ScriptRect(0, 0, 9000, 9000);
    Run({});
    EXPECT_EQ(Prompts(), (QStringList{Searching(), Title() + QStringLiteral("|Nie znaleziono żadnych rastrów.")}));

    fake->Calls.clear();
    Run([this](TFindAndAttachFrm& f) { f.EditFolder->setText(tree.file(QStringLiteral("gone"))); });
    EXPECT_EQ(Prompts(), QStringList{Title() + QStringLiteral("|Nie znaleziono folderu.")});
    EXPECT_EQ(fake->CallCount(QStringLiteral("GetCadRect")), 0);
    EXPECT_EQ(AppIniReadString(QStringLiteral("Setup"), QStringLiteral("LastFindRasterFolder"), QString()), folder);
    ExpectNoDialog();
}

TEST_F(FindAndAttach, TheSearchFollowsTheTicksGivenBeforeOk)
{
    // Each with a world file but g.bmp, which has only a .geo file; s.jpg lies in a sub-folder.
    Map(QStringLiteral("a.tif"), 1000, 2000);
    Map(QStringLiteral("p.png"), 1100, 2000);
    Map(QStringLiteral("sub/s.jpg"), 1200, 2000);
    const QString geoOnly = Image(QStringLiteral("maps/g.bmp"));
    tree.write(QStringLiteral("maps/g.geo"), "1\r\n2\r\n3\r\n4\r\n2000 1300\r\n2000 1330\r\nline 7\r\n2040 1300\r\n");

    using Box = QCheckBox* TFindAndAttachFrm::*;
    const struct {
        const char* name;
        std::vector<Box> clicked; // in a new window, from its first ticks
        QStringList attached;
    } cases[] = {
        {"as first shown", {}, {"a.tif", "p.png"}},
        {"PNG off", {&TFindAndAttachFrm::CheckBoxPNG}, {"a.tif"}},
        {"TIF and PNG off", {&TFindAndAttachFrm::CheckBoxTIF, &TFindAndAttachFrm::CheckBoxPNG}, {}},
        {"sub-folders on", {&TFindAndAttachFrm::CheckBoxSubfolders}, {"a.tif", "p.png", "s.jpg"}},
        {"sub-folders on, JPG off", {&TFindAndAttachFrm::CheckBoxSubfolders, &TFindAndAttachFrm::CheckBoxJPG},
         {"a.tif", "p.png"}},
        {"GEO on", {&TFindAndAttachFrm::CheckBoxGEO}, {"a.tif", "g.bmp", "p.png"}},
        {"GEO on, BMP off", {&TFindAndAttachFrm::CheckBoxGEO, &TFindAndAttachFrm::CheckBoxBMP}, {"a.tif", "p.png"}},
        {"world files off, GEO on", {&TFindAndAttachFrm::CheckBoxWordFile, &TFindAndAttachFrm::CheckBoxGEO}, {"g.bmp"}},
    };
    const auto clear = [this] {
        fake->Rasters.clear();
        w->UpdateRasterList();
        fake->Calls.clear();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->Rasters().FindAndAttachFrm.reset();
        clear();
        if (!c.attached.isEmpty())
            fake->ScriptRect(0, 0, 9000, 9000);
        bool okEnabled = false;
        Run([&](TFindAndAttachFrm& f) {
            for (Box box : c.clicked)
                (f.*box)->click();
            okEnabled = f.BitBtnOK->isEnabled();
        });
        EXPECT_TRUE(okEnabled);
        QStringList attached = Attached();
        attached.sort();
        EXPECT_EQ(attached, c.attached);
        if (c.attached.isEmpty()) {
            EXPECT_EQ(Prompts(), (QStringList{Searching(), Title() + QStringLiteral("|Nie znaleziono żadnych rastrów.")}));
        }
        // No attach gave g.bmp a world file that a later case would find.
        EXPECT_FALSE(QFileInfo::exists(WorldFileName(geoOnly)));
    }

    // The kept window is read again at the next OK: the sub-folder box turned off again is obeyed.
    w->Rasters().FindAndAttachFrm.reset();
    clear();
    fake->ScriptRect(0, 0, 9000, 9000);
    Run([](TFindAndAttachFrm& f) { f.CheckBoxSubfolders->click(); });
    EXPECT_TRUE(Attached().contains(QStringLiteral("s.jpg")));
    clear();
    fake->ScriptRect(0, 0, 9000, 9000);
    Run([](TFindAndAttachFrm& f) {
        ASSERT_TRUE(f.CheckBoxSubfolders->isChecked());
        f.CheckBoxSubfolders->click();
    });
    QStringList attached = Attached();
    attached.sort();
    EXPECT_EQ(attached, (QStringList{QStringLiteral("a.tif"), QStringLiteral("p.png")}));
    ExpectNoDialog();
}

TEST_F(FindAndAttach, TheWindowStartsFromTheLastFolderAndKeepsItsChoices)
{
    AppIniWriteString(QStringLiteral("Setup"), QStringLiteral("LastFindRasterFolder"), folder);
    QString shownFolder;
    ui::ScriptedPolicy::Answer a;
    a.result = ui::mrCancel;
    a.act = [&](QDialog* d) {
        auto* f = qobject_cast<TFindAndAttachFrm*>(d);
        shownFolder = f->EditFolder->text();
        f->CheckBoxSubfolders->setChecked(true);
        f->CheckBoxGEO->setChecked(true);
    };
    dialogs.Queue(a);
    w->Rasters().MenuItemFindAndAttachClick();
    EXPECT_EQ(shownFolder, folder);
    EXPECT_TRUE(Prompts().isEmpty()); // cancelled: nothing more

    bool kept = false;
    a.act = [&](QDialog* d) {
        auto* f = qobject_cast<TFindAndAttachFrm*>(d);
        kept = f->CheckBoxSubfolders->isChecked() && f->CheckBoxGEO->isChecked();
    };
    dialogs.Queue(a);
    w->Rasters().MenuItemFindAndAttachClick();
    EXPECT_TRUE(kept);
}

} // namespace
