// Finding a folder's georeferenced rasters on a real tree, and the OK button of the window that asks
// where and what to find.
#include "calibration/GeoTiff.h"
#include "calibration/RasterRecord.h"
#include "calibration/WorldFile.h"
#include "mainwindow/rasters/FindAndAttachFrm.h"
#include "mainwindow/rasters/search/FindRasters.h"
#include "mainwindow/tests/QtPrinting.h"
#include "platform/os/FileLock.h"
#include "testdata/support/RasterControllerTest.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

// Paths relative to the root let the tables name files without knowing the temporary folder. The
// order is kept, so comparing the result also checks the order of the list.
QStringList Names(const QStringList& paths, const QString& root)
{
    QStringList names;
    for (const QString& p : paths)
        names << QDir(root).relativeFilePath(p);
    return names;
}

// Sorted, because FindRasters walks its list from the end and so appends the candidates in
// reverse.
QStringList CandidateNames(const QList<PRas>& candidates, const QString& root)
{
    QStringList paths;
    for (PRas r : candidates)
        paths << r->FilePath;
    QStringList names = Names(paths, root);
    names.sort();
    return names;
}

// FindRasters hands over its records as raw pointers that the caller owns. Freeing them in the
// destructor also covers a test that leaves early at a failed ASSERT.
struct Candidates {
    QList<PRas> list;
    ~Candidates()
    {
        for (PRas& r : list)
            FreeRas(r);
    }
};

// Builds one folder tree for each test, with files that should be found beside files that fail for
// one reason each: wrong extension, no extension, no georeference or a lock.
class FindRastersTree : public RasterControllerTest {
protected:
    const QString odd = QStringLiteral("m;n\"o$(touch x).png");
    const QString oddTiff = QStringLiteral("g;\"$(id).tif");
    // Held as a member so that locked.tif stays locked until the test is over.
    os::FileLock lock;

    // a.tif+a.tfw, b.tif, c.txt, x.tiff+x.tfw, x.ti, x.iff, README, locked.tif+locked.tfw (held locked),
    // sub/s.jpg+s.jgw, and a PNG with a world file whose name holds ";", '"' and "$(".
    void SetUp() override
    {
        // The image is 40 pixels wide and 30 high, true adds the world file, and the last two
        // numbers come back as the record's x and y. The different x values keep the files apart.
        Image(QStringLiteral("a.tif"), 40, 30, true, 1000, 2000);
        Image(QStringLiteral("b.tif"));
        tree.write(QStringLiteral("c.txt"), "text");
        Image(QStringLiteral("x.tiff"), 40, 30, true, 1100, 2000);
        tree.write(QStringLiteral("x.ti"), "x");
        tree.write(QStringLiteral("x.iff"), "x");
        tree.write(QStringLiteral("README"), "read me");
        // This file has an accepted type and a world file, so only the lock can keep it out. If
        // the lock fails, the ASSERT in SetUp stops the test before its body runs.
        ASSERT_TRUE(lock.Lock(Image(QStringLiteral("locked.tif"), 40, 30, true, 1200, 2000)));
        Image(QStringLiteral("sub/s.jpg"), 40, 30, true, 1300, 2000);
        Image(odd, 40, 30, true, 1400, 2000);
    }

    void Find(const TFindRastersChoice& choice, QStringList& files, QList<PRas>& candidates) const
    {
        FindRasters(choice, tree.path(), files, candidates);
    }
};

// The files are compared in list order and the candidates sorted. b.tif shows the difference
// between the two lists: it is accepted and stays in files, but without a world file it gives no
// candidate. Without TIF the .tiff files must go as well, since one tick covers both spellings.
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
    // Opening a FIFO for reading blocks until somebody writes to it, so a search that opened this
    // one would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.file("trap.tif")).constData(), 0644), 0);
    // A complete world file, so the trap can be missing from the candidates only because of what
    // kind of file it is.
    tree.write(QStringLiteral("trap.tfw"), "1\n0\n0\n-1\n3000\n2000\n");
    QStringList files;
    Candidates found;
    Find(TFindRastersChoice{}, files, found.list);
    EXPECT_EQ(Names(files, tree.path()), (QStringList{"a.tif", "b.tif", odd, "x.tiff"}));
    EXPECT_EQ(CandidateNames(found.list, tree.path()), (QStringList{"a.tif", odd, "x.tiff"}));
}

// A pixel measures 1 here, so 30 rows give dimx 30 and 40 columns give dimy 40. Image0 must stay
// null: the search reads placements and loads no bitmap.
TEST_F(FindRastersTree, CandidatesCarryTheWorldFilesPlacement)
{
    QStringList files;
    Candidates found;
    Find(TFindRastersChoice{}, files, found.list);
    // The slash in the ending makes the whole file name count, not just its tail.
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

// Runs the same search with and without the GeoTIFF tick on a file whose only georeference is its
// tags. The file must stay listed both times, and only its place among the candidates may change.
TEST_F(FindRastersTree, GeoTiffTagsAreReadOnlyWhenTicked)
{
    SKIP_WITHOUT_TOOL("geotifcp");
    SKIP_WITHOUT_TOOL("listgeo");
    // A GeoTIFF without world file, named so that a shell would split or run it.
    const QString path = Image(oddTiff, 40, 30, true, 1500, 2500);
    // The placement travels from the world file into a record and from there into the tags.
    // Removing the world file afterwards is essential, since it is read first and would make the
    // file a candidate even without the tick.
    TRas placed;
    placed.FilePath = path;
    ASSERT_EQ(ReadWorldFile(placed), 1);
    ASSERT_EQ(SaveGeoTiff(placed), 1);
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
        // Without the tick no record has this path and the loop checks nothing; the names compared
        // above cover that case.
        for (PRas r : found.list)
            if (r->FilePath == path) {
                // The values have been through the tags and back, so they are compared with a
                // tolerance rather than exactly.
                EXPECT_NEAR(r->x, 1500, 1e-3);
                EXPECT_NEAR(r->y, 2500, 1e-3);
                EXPECT_NEAR(r->dimx, 30, 2e-3);
                // Pixel counts too, so that an attach can write the world file.
                EXPECT_EQ(r->Width, 40);
                EXPECT_EQ(r->Height, 30);
            }
    }
}

// The refused rows include pieces of real extensions, such as "ti", "iff", "pn" and "peg", which a
// search for part of a text would accept. For "a.tif.txt" only the last part counts, and "a." has
// an empty extension.
TEST(FindRastersExtensions, WholeExtensionsOfTheTickedTypes)
{
    TFindRastersChoice all;
    TFindRastersChoice onlyPng;
    onlyPng.BMP = onlyPng.TIF = onlyPng.JPG = false;
    const struct {
        const char* path;
        // A reference, so both choices must be declared before the table and outlive it.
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

// Each row is tried four times with a different box ticked, so every file type and every kind of
// georeference has to be enough by itself. The button must be enabled only when both groups have a
// tick and the folder exists.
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
            // Ticks box number which, or none when any is false.
            const auto tick = [](const QList<QCheckBox*>& boxes, bool any, int which) {
                for (int i = 0; i < boxes.size(); ++i)
                    boxes[i]->setChecked((any && i == which) != (i == 0));
                // The click comes last, so whatever answers it sees the other boxes in their final
                // state. Unlike setChecked, it also sends the clicked signal.
                boxes[0]->click(); // box 0 reaches its state by the click
            };
            tick(types, c.types, k);
            // There are only three georeference boxes, so k = 3 goes back to the first.
            tick(georefs, c.georefs, k % 3);
            form.EditFolder->setText(c.folder);
            EXPECT_EQ(form.BitBtnOK->isEnabled(), c.enabled) << k;
        }
    }
    // A folder made after the text was typed counts once a box is clicked.
    form.EditFolder->setText(missing);
    EXPECT_FALSE(form.BitBtnOK->isEnabled());
    ASSERT_TRUE(QDir().mkpath(missing));
    // The folder's text has not changed since it was made, so the button can follow only if the
    // click looks at the disk again.
    form.CheckBoxGEO->click();
    EXPECT_TRUE(form.BitBtnOK->isEnabled());
}

} // namespace
