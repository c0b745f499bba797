// The edit run on the window's stand-in, the fake CAD and scripted dialogs: the run and its areas, the
// undo step, the outside editor, the conversions, and that no path loses a raster's file.
#include "core/LibTiff.h"
#include "mainwindow/edit/tests/DrawingEditorTest.h"
#include "mainwindow/edit/tests/RasterEditTestSupport.h"
#include "mainwindow/raster/RegionEffect.h"
#include "platform/os/Clock.h"
#include "platform/os/ProcessIdentity.h"
#include "testdata/support/WriteFailure.h"

#include <QLocale>

#include <iterator>
#include <optional>
#include <vector>
#include <unistd.h>

namespace {

using edittest::Differences;
using edittest::Pixels;

// Runs whole edits, undo steps and conversions on small rasters and compares the files on disk
// before and after, by bytes or by pixels. The order matters: a raster has to be written into the
// tree and the fake CAD before Start, which lists what the drawing holds at that moment; then rows
// are selected, picks and dialog answers scripted, and only then the run is started. Results are
// read from the listed records, whose uFile names the undo copy, and from the calls and dialogs
// the fakes recorded. Two further fixtures add the outside editor and the conversion tools.
class RasterEdit : public DrawingEditorTest {
protected:
    edittest::EditorAwarePolicy aware{dialogs};
    // Dialogs go through aware, which waits for the test editor at its question and then takes the
    // answer from dialogs. This member refers to aware, so aware must stay declared above it and
    // be destroyed later.
    ui::ScopedDialogPolicy awarePolicy{aware};

    QString Raster(const QString& name, int bits, double x = 0, double rotation = 0)
    {
        return edittest::PatternRaster(*fake, tree.file(name), bits, x, rotation);
    }
    // A 200 x 160 raster of noise, so that no compression brings a file of it below the write limit.
    QString NoisyRaster(const QString& name, int bits)
    {
        const QString path = tree.file(name);
        // At 1 bit the pixels still take 200 / 8 * 160 = 4000 bytes uncompressed, about twice the
        // limit the write tests set.
        Bitmap b(200, 160, bits);
        uint32_t seed = 12345;
        for (int y = 0; y < b.Height(); ++y)
            for (int c = 0; c < b.Width(); ++c) {
                // The arithmetic wraps at 32 bits, and the fixed seed gives the same pixels on
                // every run. The lowest bits of such a generator repeat quickly, so the pixel is
                // taken from higher ones.
                seed = seed * 1103515245u + 12345u;
                b.SetPixel(c, y, bits == 1 ? (seed >> 16) & 1 : (seed >> 8) & (bits == 8 ? 0xFF : 0xFFFFFF));
            }
        EXPECT_EQ(SaveImageFile(b, path, TIMG_FILE_INFO{}), 0);
        FakeCad::Raster r;
        r.FilePath = path;
        r.y = 10;
        r.dimx = 30, r.dimy = 40, r.Width = 200, r.Height = 160;
        fake->AddRaster(r);
        return path;
    }
    // Hides the base Start to set the warnings first; without the argument the per-file warning
    // stays off and an edit needs no answer for it.
    TRasterEditor& Start(bool warnings = false)
    {
        options.ShowRasterEditingWarnings = warnings;
        return DrawingEditorTest::Start();
    }
    QTreeWidget* List() const { return host.listView; }
    void Select(std::initializer_list<int> rows) { host.Select(rows); }
    PRas Listed(int row) const { return host.rasters[row]; }
    // Sets the two inputs RunEffectEdit works from. In these tests effect 0 inverts, 1 fills, 3
    // calls the outside editor and 4 despeckles; mode 1 needs no pick, 2 takes rectangles and 4 a
    // picked element. The other EditParams, such as repeat, stay as the test set them.
    void Run(int effectNumber, int mode)
    {
        editor->EditParams.effect = effectNumber;
        editor->imgefMode = mode;
        editor->RunEffectEdit();
    }
    // Counts over the whole test, not since the last run, so later checks expect a running total
    // or subtract an earlier count.
    int Shown(const QString& part) const
    {
        int n = 0;
        for (const auto& s : dialogs.ShownDialogs())
            n += s.text.contains(part);
        return n;
    }
    // The files of the temporary folder other than undo copies.
    QStringList TempFiles() const
    {
        QStringList files = QDir(os::PrivateTempDir()).entryList(QDir::Files);
        for (PRas r : host.rasters)
            files.removeAll(QFileInfo(r->uFile).fileName());
        return files;
    }
};

// Below every file of a noisy raster, above what loading and the settings write.
constexpr rlim_t kRasterWriteLimit = 2048;

// An inversion of a picked rectangle changes exactly the pixels under it, on every depth, and the undo
// gives the file back byte for byte.
TEST_F(RasterEdit, RectangleInversionAndUndoOnEveryDepth)
{
    const QString files[] = {Raster(QStringLiteral("one.tif"), 1, 0), Raster(QStringLiteral("pal.bmp"), 8, 100),
                             Raster(QStringLiteral("rgb.tif"), 24, 200)};
    QByteArray originals[3];
    for (int i = 0; i < 3; ++i)
        originals[i] = Bytes(files[i]);
    Start();
    Select({0, 1, 2});
    // Northings 10..20 and eastings 15..25 of each raster: rows 10..19, columns 5..14.
    for (double x : {0.0, 100.0, 200.0})
        fake->ScriptRect(x + 10, 15, x + 20, 25);
    // One run has to take all three rectangles; with repeat off it would end after the first.
    editor->EditParams.repeat = true;
    Run(0, 2);
    // Row 0 lies at the top, northing 30, so northing 20 is the upper edge of row 30 - 20 = 10 and
    // northing 10 the lower edge of row 19. Eastings lose the raster's 10: 15 to 25 give columns 5
    // to 14.
    std::set<std::pair<int, int>> expected;
    for (int y = 10; y <= 19; ++y)
        for (int x = 5; x <= 14; ++x)
            expected.insert({x, y});
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i].toStdString());
        PRas ras = host.GetRasterFromRasLstByFilePath(files[i]);
        ASSERT_TRUE(ras);
        ASSERT_FALSE(ras->uFile.isEmpty());
        // The undo copy has to be the file itself from before the edit; a bitmap saved anew could
        // differ in its bytes.
        EXPECT_EQ(Bytes(ras->uFile), originals[i]);
        Bitmap before;
        ASSERT_EQ(LoadBitmapFile(before, ras->uFile), 0);
        EXPECT_EQ(Differences(before, Pixels(files[i])), expected);
        EXPECT_FALSE(ras->Image0) << "the run unloads what it loaded";
        editor->EditUndo(ras);
        EXPECT_EQ(Bytes(files[i]), originals[i]);
        EXPECT_TRUE(ras->uFile.isEmpty());
    }
    // Three edits and three undos, one reload in the CAD for each.
    EXPECT_EQ(fake->Reloads, 6);
    EXPECT_EQ(Shown(QStringLiteral("Spowoduje to zastąpienie")), 0);
}

TEST_F(RasterEdit, RectangleOnARotatedRasterIsAPolygon)
{
    const QString path = Raster(QStringLiteral("turned.bmp"), 8, 0, 0.5);
    Start();
    Select({0});
    PRas ras = Listed(0);
    // The rectangle is straight in the drawing but the raster is turned by 0.5 radians, so in the
    // pixel grid it lies aslant.
    fake->ScriptRect(5, 14, 15, 22);
    editor->EditParams.repeat = false;
    Run(1, 2);
    const Bitmap after = Pixels(path);
    ASSERT_FALSE(ras->uFile.isEmpty());
    const auto changed = Differences(Pixels(ras->uFile), after);
    ASSERT_FALSE(changed.empty());
    // Every changed pixel lies inside the picked rectangle (within its outline), the area is not its box.
    for (const auto& [c, r] : changed) {
        // Adding 0.5 takes the pixel's centre. The check allows 2.2 units, here 2.2 pixels, beyond
        // the rectangle for pixels cut by its outline.
        double X = 0, Y = 0;
        PixelToWorld(*ras, c + 0.5, r + 0.5, X, Y);
        EXPECT_TRUE(X > 5 - 2.2 && X < 15 + 2.2 && Y > 14 - 2.2 && Y < 22 + 2.2) << c << "," << r << " at " << X << "," << Y;
    }
    const QRect box = [&] {
        QRect b;
        for (const auto& [c, r] : changed)
            b |= QRect(c, r, 1, 1);
        return b;
    }();
    // Filling the box instead of the polygon would change its corners as well and bring the count
    // up to width times height.
    EXPECT_LT(int(changed.size()), box.width() * box.height());
}

TEST_F(RasterEdit, FailedThirdEditKeepsTheSecondStep)
{
    const QString path = NoisyRaster(QStringLiteral("plan.bmp"), 8);
    Start();
    Select({0});
    PRas ras = Listed(0);
    Run(0, 1);
    Run(1, 1); // fill white
    const QByteArray second = Bytes(path);
    // The step now holds the inverted raster, the state between the two edits; the failed third
    // edit must not replace it with the filled one.
    const QByteArray stepBeforeSecond = Bytes(ras->uFile);
    {
        WriteFailureGuard failing(kRasterWriteLimit);
        Run(0, 1);
    }
    EXPECT_EQ(Bytes(path), second);
    EXPECT_EQ(Bytes(ras->uFile), stepBeforeSecond);
    // Whichever step the failing disk stops (reading, the copy, the write), it is said.
    EXPECT_GE(Shown(QStringLiteral("nieznanego błędu")) + Shown(QStringLiteral("Brak miejsca")) + Shown(QStringLiteral("Wczytanie")), 1);
    EXPECT_EQ(ras->FilePath, path);
    EXPECT_TRUE(fake->RasterOfRecord(ras));
    // Refused in the per-file warning: the step stays too.
    options.ShowRasterEditingWarnings = true;
    dialogs.Queue(ui::mrCancel);
    Run(0, 1);
    EXPECT_EQ(Bytes(ras->uFile), stepBeforeSecond);
    // Neither the failed nor the refused edit counts as a step: the undo goes back over the fill.
    editor->EditUndo(ras);
    EXPECT_EQ(Bytes(path), stepBeforeSecond);
}

TEST_F(RasterEdit, FailedCopyBackKeepsTheUndoFile)
{
    const QString path = Raster(QStringLiteral("plan.tif"), 24);
    const QByteArray original = Bytes(path);
    Start();
    Select({0});
    PRas ras = Listed(0);
    Run(0, 1);
    const QByteArray edited = Bytes(path);
    ASSERT_NE(edited, original);
    const QString undo = ras->uFile;
    {
        // The copy back fails here. The undo file and uFile have to survive it so that the undo
        // can be tried again below, and the edited raster must not be left half written.
        WriteFailureGuard failing(kRasterWriteLimit);
        editor->EditUndo(ras);
    }
    EXPECT_EQ(ras->uFile, undo);
    EXPECT_EQ(Bytes(undo), original);
    EXPECT_EQ(Bytes(path), edited);
    EXPECT_EQ(Shown(QStringLiteral("nieznanego błędu")), 1);
    editor->EditUndo(ras);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_FALSE(QFileInfo::exists(undo));
    // An undo file deleted meanwhile only clears the step.
    Run(0, 1);
    QFile::remove(ras->uFile);
    editor->EditUndo(ras);
    EXPECT_TRUE(ras->uFile.isEmpty());
}

// Under a failing disk every path leaves the raster's file as it was and attached, and says so.
TEST_F(RasterEdit, NoPathLosesTheFileWhenWritesFail)
{
    const QString path = NoisyRaster(QStringLiteral("plan.tif"), 24);
    const QByteArray original = Bytes(path);
    Start();
    Select({0});
    PRas ras = Listed(0);
    struct Path {
        const char* name;
        std::function<void()> run;
    };
    const Path paths[] = {
        {"inversion in the run", [&] { Run(0, 1); }},
        {"inversion of one raster", [&] { editor->Inversion(ras); }},
        {"threshold conversion", [&] { editor->StartConversion(6); }},
        {"file format", [&] { editor->ConvertRastersFileFormat(QStringLiteral("bmp")); }},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        const int before = int(dialogs.ShownDialogs().size());
        {
            WriteFailureGuard failing(kRasterWriteLimit);
            p.run();
        }
        EXPECT_EQ(Bytes(path), original);
        EXPECT_EQ(ras->FilePath, path);
        EXPECT_TRUE(fake->RasterOfRecord(ras));
        EXPECT_GT(int(dialogs.ShownDialogs().size()) + fake->Calls.filter(QStringLiteral("ShowCadPrompt")).size(), before);
    }
    // Hidden entries are listed because temporary names begin with a dot; one such as
    // .plan.tif.~tag-000001.tmp.tif also matches *.tif* and would show as a leftover.
    EXPECT_EQ(QDir(tree.file(QString())).entryList({QStringLiteral("*.bmp"), QStringLiteral("*.tif*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("plan.tif")});
}

TEST_F(RasterEdit, CorruptRasterShowsOnlyTheLoadMessage)
{
    // The BM signature is right, but 22 bytes are too few for a BMP's headers, so loading fails.
    const QString path = tree.write(QStringLiteral("broken.bmp"), "BM not really a bitmap");
    FakeCad::Raster r;
    r.FilePath = path;
    r.dimx = 30, r.dimy = 40, r.Width = 40, r.Height = 30;
    fake->AddRaster(r);
    Start();
    Select({0});
    Run(0, 1);
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_TRUE(dialogs.ShownDialogs()[0].text.contains(QStringLiteral("Wczytanie rastra")));
    // The dialog has already told of the failed load, so the line in the CAD's prompt that a
    // cancelled edit gets must not come as well.
    EXPECT_TRUE(fake->Calls.filter(QStringLiteral("ShowCadPrompt")).isEmpty());
    EXPECT_EQ(Bytes(path), "BM not really a bitmap");
    EXPECT_TRUE(Listed(0)->uFile.isEmpty());
}

TEST_F(RasterEdit, DespecklingSaysWhenTheRasterIsNotOneBit)
{
    const QString path = Raster(QStringLiteral("colour.bmp"), 8);
    const QByteArray original = Bytes(path);
    Start();
    Select({0});
    editor->EditParams.speck = 3;
    Run(4, 1);
    EXPECT_EQ(Shown(QStringLiteral("nie jest odpowiedni")), 1);
    PRas ras = Listed(0);
    editor->Despeckle(ras, false, 3);
    EXPECT_EQ(Shown(QStringLiteral("nie jest odpowiedni")), 2);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_TRUE(ras->uFile.isEmpty());
}

TEST_F(RasterEdit, UnselectedRastersInTheAreaAreOfferedOnce)
{
    const QString a = Raster(QStringLiteral("a.bmp"), 8, 0), b = Raster(QStringLiteral("b.bmp"), 8, 100);
    const QByteArray originalB = Bytes(b);
    Start();
    Select({0});
    editor->EditParams.repeat = false;
    // The area lies in b, at northings 100 to 130, while only a is selected. After No the question
    // has to come again in the next run; after Yes b is selected and edited in the same run.
    for (int answer : {ui::mrNo, ui::mrYes}) {
        fake->ScriptRect(110, 15, 120, 25);
        dialogs.Queue(answer);
        Run(0, 2);
    }
    EXPECT_EQ(Shown(QStringLiteral("brak jest zaznaczonych")), 2);
    EXPECT_NE(Bytes(b), originalB);
    EXPECT_TRUE(List()->topLevelItem(1)->isSelected());
    EXPECT_TRUE(Listed(0)->uFile.isEmpty());
}

TEST_F(RasterEdit, CancelAtThePerFileWarningSaysSoInTheCadsPrompt)
{
    const QString a = Raster(QStringLiteral("a.bmp"), 8);
    Start(true);
    options.EditReplaceOriginalFile = true;
    Select({0});
    const QByteArray before = Bytes(a);
    dialogs.Queue(ui::mrCancel);
    Run(0, 1);
    EXPECT_EQ(Shown(QStringLiteral("Spowoduje to zastąpienie")), 1);
    EXPECT_EQ(Bytes(a), before);
    EXPECT_EQ(fake->Calls.filter(QStringLiteral("ShowCadPrompt")),
              QStringList{QStringLiteral("ShowCadPrompt: Nie dokonano edycji rastra a.bmp|")});
}

// With repeat on, every area is edited until a pick is cancelled; Abort at the per-file warning stops
// the visit before the other rasters.
TEST_F(RasterEdit, RepeatAndAbort)
{
    const QString a = Raster(QStringLiteral("a.bmp"), 8, 0), b = Raster(QStringLiteral("b.bmp"), 8, 100);
    Start();
    Select({0, 1});
    editor->EditParams.repeat = true;
    fake->ScriptRect(0, 10, 5, 15);
    fake->ScriptRect(100, 10, 105, 15);
    Run(0, 2);
    EXPECT_FALSE(Listed(0)->uFile.isEmpty());
    EXPECT_FALSE(Listed(1)->uFile.isEmpty());
    // The third call finds no rectangle scripted and counts as a cancelled pick, which ends the
    // repetition.
    EXPECT_EQ(fake->Calls.filter(QStringLiteral("GetCadRect")).size(), 3);

    const QByteArray beforeA = Bytes(a), beforeB = Bytes(b);
    options.ShowRasterEditingWarnings = true;
    dialogs.Queue(ui::mrAbort);
    Run(0, 1);
    EXPECT_EQ(Bytes(a), beforeA);
    EXPECT_EQ(Bytes(b), beforeB);
    const auto warnings = dialogs.ShownDialogs();
    // One warning for two selected rasters shows that Abort ended the visit before the second was
    // asked about.
    ASSERT_EQ(Shown(QStringLiteral("Spowoduje to zastąpienie")), 1);
    EXPECT_EQ(warnings.back().buttons, ui::mbOK | ui::mbCancel | ui::mbAbort);
}

// In the element mode a text or a polyarc is asked again; a closed polyline gives at most 100 vertices.
TEST_F(RasterEdit, PickedElementMustBeAPolyline)
{
    const QString path = Raster(QStringLiteral("plan.bmp"), 8);
    Start();
    Select({0});
    const QString text = fake->AddText(QStringLiteral("0"), 0, 0, 0, QStringLiteral("P1"));
    const QString arc = fake->AddPolyline({{0, 10}, {30, 10}, {30, 50}}, true, true);
    std::vector<CadShapePoint> many;
    // 150 vertices: the first 100 run along the raster's lower half, the rest far away.
    for (int i = 0; i < 100; ++i)
        many.push_back({1.0 + (i % 2) * 10, 12.0 + i * 0.3});
    for (int i = 0; i < 50; ++i)
        many.push_back({5000.0 + i, 5000.0});
    const QString poly = fake->AddPolyline(many, true);
    for (const QString& id : {text, arc, poly})
        fake->ScriptElementPick(id, 1, 1);
    editor->EditParams.repeat = false;
    Run(0, 4);
    EXPECT_EQ(fake->Calls.filter(QStringLiteral("PickEntity")).size(), 3);
    PRas ras = Listed(0);
    ASSERT_FALSE(ras->uFile.isEmpty());
    const auto changed = Differences(Pixels(ras->uFile), Pixels(path));
    EXPECT_FALSE(changed.empty());
    // The zigzag reaches northing 11, which is row 30 - 11 = 19, so 17 leaves two rows for the
    // outline. With a vertex near 5000 kept, the polygon would reach into the upper rows as well.
    for (const auto& [c, r] : changed)
        EXPECT_GE(r, 17) << "only the lower rows are in the polygon";
}

// The outside editor (kind 2, a test program): never asks msg40; what it saves is taken back.
class OutsideEditorRun : public RasterEdit {
protected:
    QString path;
    QByteArray original;
    // The raster comes before Start so that it is listed, and UseTestEditor after it because it
    // needs the editor Start creates. The mode goes into the environment before the run launches
    // the program. Warnings are on, which lets a test show that the per-file question does not
    // come.
    void Prepare(int bits, const char* mode)
    {
        path = Raster(QStringLiteral("plan.bmp"), bits);
        original = Bytes(path);
        Start(true);
        Select({0});
        edittest::UseTestEditor(options, *editor);
        editorMode.emplace("SHEETSMITH_TEST_EDITOR", mode);
        fake->ScriptRect(10, 15, 20, 25); // rows 10..19, columns 5..14
    }
    std::optional<testsupport::EnvGuard> editorMode;
};

TEST_F(OutsideEditorRun, SameSizeReplyIsTaken)
{
    Prepare(8, "invert");
    dialogs.Queue(ui::mrOk);
    Run(3, 2);
    EXPECT_EQ(Shown(QStringLiteral("Spowoduje to zastąpienie")), 0);
    const auto changed = Differences(Pixels(Listed(0)->uFile), Pixels(path));
    EXPECT_EQ(changed.size(), 100u);
    // TempFiles leaves out the undo copy, so a .bmp found here would be a fragment left behind by
    // the exchange.
    EXPECT_TRUE(TempFiles().filter(QStringLiteral(".bmp")).isEmpty()) << TempFiles().join(u' ').toStdString();
}

TEST_F(OutsideEditorRun, EnlargedReplyIsFittedOnYesAndStopsOnCancel)
{
    Prepare(8, "enlarge");
    dialogs.Queue(ui::mrOk);
    dialogs.Queue(ui::mrYes);
    Run(3, 2);
    const Bitmap after = Pixels(path);
    EXPECT_EQ(Differences(Pixels(Listed(0)->uFile), after).size() > 0, true);
    // The first and the last pixel of the area, so the fitted reply is seen to reach from corner
    // to corner.
    EXPECT_EQ(after.PixelColor(5, 10), qRgb(0, 0, 0));
    EXPECT_EQ(after.PixelColor(14, 19), qRgb(0, 0, 0));
    const QByteArray edited = Bytes(path);
    // The first rectangle is used up, so the second run needs its own. Its Cancel comes at the
    // question about the size, after the editor has already replied, and the reply is dropped.
    fake->ScriptRect(10, 15, 20, 25);
    dialogs.Queue(ui::mrOk);
    dialogs.Queue(ui::mrCancel);
    Run(3, 2);
    EXPECT_EQ(Bytes(path), edited);
}

TEST_F(OutsideEditorRun, CancelAbortAndTruncatedReply)
{
    struct Case {
        const char* name;
        const char* mode;
        std::vector<int> answers;
        int questions; // how often msg102 was shown
    };
    // A reply that cannot be read brings the question back instead of ending the edit, hence two
    // answers and two questions in the last case.
    const Case cases[] = {
        {"Cancel", "invert", {ui::mrCancel}, 1},
        {"Abort", "invert", {ui::mrAbort}, 1},
        {"truncated reply, then Cancel", "truncate", {ui::mrOk, ui::mrCancel}, 2},
    };
    Prepare(8, "none");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editorMode.reset();
        editorMode.emplace("SHEETSMITH_TEST_EDITOR", c.mode);
        const int before = Shown(QStringLiteral("zewnętrznym edytorze"));
        for (int a : c.answers)
            dialogs.Queue(a);
        fake->ScriptRect(10, 15, 20, 25);
        Run(3, 2);
        EXPECT_EQ(Shown(QStringLiteral("zewnętrznym edytorze")) - before, c.questions);
        EXPECT_EQ(Bytes(path), original);
        EXPECT_TRUE(Listed(0)->uFile.isEmpty());
    }
    EXPECT_TRUE(TempFiles().filter(QStringLiteral(".bmp")).isEmpty());
}

TEST_F(OutsideEditorRun, TrueColourReplyToOneBitKeepsOnlyExactWhite)
{
    Prepare(1, "rgb");
    dialogs.Queue(ui::mrOk);
    Run(3, 2);
    const Bitmap after = Pixels(path);
    // Light grey is nearer to white than to black, so choosing the nearest colour would make the
    // right half white and fail the last check.
    ASSERT_EQ(after.Bits(), 1);
    EXPECT_EQ(after.PixelColor(5, 12), qRgb(255, 255, 255)); // left half of the fragment
    EXPECT_EQ(after.PixelColor(13, 12), qRgb(0, 0, 0));     // light grey became black
}

TEST_F(OutsideEditorRun, EditorThatCannotStartIsReported)
{
    Prepare(8, "invert");
    options.ExternalEditPath = tree.file(QStringLiteral("no-such-editor"));
    Run(3, 2);
    EXPECT_EQ(Shown(QStringLiteral("no-such-editor")), 1);
    // The question must not come when no editor runs: it would wait up to 20 seconds for a reply
    // that nobody writes.
    EXPECT_EQ(Shown(QStringLiteral("zewnętrznym edytorze")), 0);
    EXPECT_EQ(Bytes(path), original);
}

// The conversions with the real FreeImage and convert-im6.q16.
class Conversions : public RasterEdit {
protected:
    void SetUp() override
    {
        if (testsupport::FindTool(QStringLiteral("convert-im6.q16")).isEmpty())
            GTEST_SKIP() << "cross-check tool 'convert-im6.q16' is not installed";
    }
    QString Jpeg(const QString& name, int grey)
    {
        const QString path = tree.file(name);
        Bitmap b(40, 30, 24);
        // Multiplying by 0x010101 puts the level into all three channels: 140 is 0x8C and gives
        // 0x8C8C8C. An even area also comes through the lossy JPEG coding almost unchanged, so one
        // pixel can stand for all.
        b.FillRect(QRect(0, 0, 40, 30), uint32_t(grey * 0x010101));
        EXPECT_EQ(SaveImageFile(b, path, TIMG_FILE_INFO{}), 0);
        FakeCad::Raster r;
        r.FilePath = path;
        r.dimx = 30, r.dimy = 40, r.Width = 40, r.Height = 30;
        fake->AddRaster(r);
        return path;
    }
};

TEST_F(Conversions, ThresholdOfAJpegWritesAGreyJpeg)
{
    // A grey of 127 is white below a threshold value of 50 and black above it.
    const QString path = Jpeg(QStringLiteral("scan.jpg"), 140);
    const QRgb grey = Pixels(path).PixelColor(20, 15);
    Start();
    Select({0});
    // A higher value turns more greys white: the level of about 140 is black at 0 and white at 50
    // and 100.
    for (const auto& [value, white] : {std::pair{0, false}, {50, true}, {100, true}}) {
        SCOPED_TRACE(value);
        editor->thresholdValue = value;
        editor->StartConversion(6);
        PRas ras = Listed(0);
        EXPECT_EQ(ras->FilePath, path);
        const Bitmap b = Pixels(path);
        // JPEG has no 1-bit form, so the two levels are stored as 8-bit grey. Its coding is lossy,
        // hence the margins of 250 and 5 below.
        EXPECT_EQ(b.Bits(), 8);
        const int level = qRed(b.PixelColor(20, 15));
        EXPECT_TRUE(white ? level > 250 : level < 5) << level;
        // Each value must start from the grey JPEG; without the undo the second threshold would
        // work on a picture already black.
        editor->EditUndo(ras);
        EXPECT_EQ(Pixels(path).PixelColor(20, 15), grey);
    }
}

TEST_F(Conversions, Group4KeepsTheExtensionAndUndoesExactly)
{
    const QString path = Raster(QStringLiteral("plan.tif"), 1);
    const QByteArray original = Bytes(path);
    Start();
    Select({0});
    editor->StartConversion(5, QStringLiteral("-compress Group4"));
    PRas ras = Listed(0);
    EXPECT_EQ(ras->FilePath, path);
    // 4 is the TIFF tag's value for CCITT Group 4. That coding is lossless, so the pixels must
    // match the undo copy although the file is written anew.
    EXPECT_EQ(ReadTiffCompressionTag(path), 4);
    EXPECT_EQ(Differences(Pixels(path), Pixels(ras->uFile)).size(), 0u);
    EXPECT_EQ(ras->fileinfo.Compression, CompressionFromTiffTag(4));
    editor->EditUndo(ras);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plan.tif")});
}

TEST_F(Conversions, PngForThreeRastersAndBmpThroughItsOwnName)
{
    Raster(QStringLiteral("a.tif"), 24, 0);
    // Spaces, quotes and a dollar sign would be split or expanded by a shell, so this name checks
    // that the tool is given the path whole.
    Raster(QStringLiteral("b b \"q\" $x.tif"), 8, 100);
    Raster(QStringLiteral("c.tif"), 1, 200);
    Start();
    Select({0, 1, 2});
    editor->StartConversion(5, QString(), QStringLiteral(".png"));
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), (QStringList{QStringLiteral("a.png"), QStringLiteral("b b \"q\" $x.png"),
                                                                     QStringLiteral("c.png")}));
    EXPECT_TRUE(editor->EditParams.convertExtension.isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Listed(i)->FilePath.endsWith(QStringLiteral(".png")));
    // The next compression conversion keeps each raster's own extension.
    editor->StartConversion(5, QStringLiteral("-compress None"));
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files).size(), 3);

    Select({0});
    editor->ConvertRastersFileFormat(QStringLiteral("bmp"));
    EXPECT_EQ(QFileInfo(Listed(0)->FilePath).fileName(), QStringLiteral("a.bmp"));
    EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("a$$$new.bmp"))));
    EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("a.png"))));
    PRas ras = Listed(0);
    editor->EditUndo(ras);
    // One step back is the PNG, not the TIFF the raster began as.
    EXPECT_EQ(QFileInfo(ras->FilePath).fileName(), QStringLiteral("a.png"));
    EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("a.bmp"))));
}

// Another user's links, in a scans folder that others may write, under every name a conversion could come
// to (each date-time name of the day, the "$$$new" names, the temporary names' stem), lead to the person's
// file elsewhere: that file stays as it was, every link stays a link, and each raster ends a plain file
// holding its converted image, by FreeImage, by the outside tool and by the image converter.
TEST_F(Conversions, LinksPlantedInASharedFolderAreNeitherWrittenNorMovedOntoTheRaster)
{
    os::VirtualClock clock(QDateTime(QDate(2026, 3, 4), QTime(0, 0))); // at midnight the name is the date and a number
    os::ScopedClock useClock(clock);
    const QLocale locale;
    QString stamp = locale.toString(clock.Now().date(), locale.dateFormat(QLocale::ShortFormat));
    // The date is taken in the locale's short form without its separators, so 3/4/26 would become
    // 3426; the numbers from 0 up are added to it below.
    for (const QChar c : QStringLiteral(" -:/\\."))
        stamp.remove(c);
    const QByteArray own = "the person's own file";
    const QString person = tree.write(QStringLiteral("person/own.tif"), own);

    struct Case {
        const char* what;
        int effect; // 0: the file format "bmp"
        const char* options;
        const char* extension;
        int bits;
        // In a sticky folder, 01777, only an entry's owner, the folder's owner or root may rename
        // or remove it, unlike in a 0777 folder; the cases cover both.
        mode_t folderMode;
        const char* result;
        int resultBits;
    };
    const Case cases[] = {
        {"greyscale by FreeImage", effect::Greyscale, "", "", 24, 0777, "plan.tif", 8},
        {"threshold by FreeImage, sticky", effect::Threshold, "", "", 8, 01777, "plan.tif", 1},
        {"Group 4 by the tool", effect::OutsideConversion, "-compress Group4", "", 1, 0777, "plan.tif", 1},
        {"PNG by the tool, sticky", effect::OutsideConversion, "", ".png", 24, 01777, "plan.png", 24},
        {"BMP by the image converter", 0, "", "", 24, 0777, "plan.bmp", 24},
    };
    const int count = int(std::size(cases));
    std::vector<int> planted(count, 0);
    for (int i = 0; i < count; ++i) {
        const QString folder = tree.file(QStringLiteral("shared%1").arg(i));
        QDir().mkpath(folder);
        Raster(QStringLiteral("shared%1/plan.tif").arg(i), cases[i].bits, 100 * i);
        const QString ext = u'.' + QFileInfo(QString::fromLatin1(cases[i].result)).suffix();
        QStringList names{QStringLiteral("plan$$$new") + ext};
        for (int n = 0; n < 9999; ++n)
            names << stamp + QString::number(n) + ext;
        // The temporary names carry this process's tag and six random digits: the first few hundred.
        const QString tag = os::CurrentProcessTag().replace(u':', u'-');
        for (const QString& suffix : {ext, QStringLiteral(".d")})
            for (int n = 0; n < 300; ++n)
                names << QStringLiteral(".plan.tif.~%1-%2.tmp").arg(tag).arg(n, 6, 10, QLatin1Char('0')) + suffix;
        for (const QString& name : names) {
            const QByteArray link = QFile::encodeName(QDir(folder).filePath(name));
            ASSERT_EQ(::symlink(QFile::encodeName(person).constData(), link.constData()), 0);
            // lchown changes the link itself and not the file it leads to. Giving a file away
            // needs root, so otherwise the links keep the test's own user.
            if (::geteuid() == 0) { // the links are another user's
                ASSERT_EQ(::lchown(link.constData(), 65534, 65534), 0);
            }
        }
        // 1 + 9999 + 2 * 300 = 10600 links in each folder.
        planted[i] = int(names.size());
        // The mode a new folder gets is cut by the umask, so it is set here in full.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), cases[i].folderMode), 0);
    }
    Start();
    for (int i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const Bitmap before = Pixels(Listed(i)->FilePath);
        Select({i});
        if (c.effect == 0)
            editor->ConvertRastersFileFormat(QStringLiteral("bmp"));
        else
            editor->StartConversion(c.effect, QString::fromLatin1(c.options), QString::fromLatin1(c.extension));
        const QString folder = tree.file(QStringLiteral("shared%1").arg(i));
        const QString result = QDir(folder).filePath(QString::fromLatin1(c.result));
        EXPECT_EQ(Listed(i)->FilePath.toStdString(), result.toStdString());
        const QFileInfo file(result);
        // isFile follows a link and would be true for one leading to the person's file, so a link
        // has to be ruled out as well.
        EXPECT_TRUE(file.isFile() && !file.isSymLink());
        const Bitmap after = Pixels(result);
        EXPECT_EQ(after.Bits(), c.resultBits);
        // Pixel values can only be compared at equal depth; going from 24 to 8 or from 8 to 1 bits
        // changes them by intent.
        if (c.bits == c.resultBits) {
            EXPECT_EQ(Differences(before, after).size(), 0u);
        }
        EXPECT_TRUE(tree.read(QStringLiteral("person/own.tif")) == own) << "the person's file was written";
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        int links = 0;
        QStringList others;
        for (const QFileInfo& entry : entries) {
            if (entry.isSymLink() && entry.symLinkTarget() == person)
                ++links;
            else
                others << entry.fileName();
        }
        EXPECT_EQ(links, planted[i]);
        // Besides the links only the result may be left: no temporary file, and no plan.tif where
        // the result has another extension.
        EXPECT_EQ(others, QStringList{QString::fromLatin1(c.result)});
    }
}

TEST_F(Conversions, ToolFailureKeepsTheRasterAndShowsItsLines)
{
    const QString path = NoisyRaster(QStringLiteral("plan.tif"), 24);
    const QByteArray original = Bytes(path);
    Start();
    Select({0});
    editor->StartConversion(5, QStringLiteral("-no-such-option"));
    EXPECT_EQ(Bytes(path), original);
    EXPECT_GE(Shown(QStringLiteral("no-such-option")), 1);
    EXPECT_EQ(fake->Calls.filter(QStringLiteral("ShowCadPrompt")).size(), 1);
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.tif")});
    {
        // The options are good this time and the disk fails. The raster's 200 * 160 * 3 = 96000
        // bytes of noise stay far above the limit even after LZW.
        WriteFailureGuard failing(kRasterWriteLimit);
        editor->StartConversion(5, QStringLiteral("-compress LZW"));
    }
    EXPECT_EQ(Bytes(path), original);
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.tif")});
}

} // namespace
