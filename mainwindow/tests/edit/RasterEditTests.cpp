// The raster editing of the main window on the fake CAD with scripted dialogs: the edit run and its
// areas, the undo step, the outside editor, the conversions, and that no path loses a raster's file.
#include "mainwindow/tests/QtPrinting.h"
#include "mainwindow/tests/WindowTestSupport.h"
#include "cadlink/CadLink.h"
#include "core/LibTiff.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/widgets/ColorPicker.h"
#include "mainwindow/ZevEdu.h"
#include "mainwindow/raster/RegionEffect.h"
#include "platform/ui/WaitGuard.h"
#include "testdata/fakecad/FakeCad.h"
#include "testdata/support/WriteFailure.h"
#include "platform/os/TempFolder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <utility>

namespace {

// The scripted dialogs, and for the outside editor's question the wait until the test editor is done.
class EditorAwarePolicy : public ui::DialogPolicy {
public:
    ui::ScriptedPolicy scripted;
    // Runs once while the outside editor's question is shown.
    std::function<void()> whileAsked;
    ui::DialogAnswer Run(const ui::DialogRequest& request) override
    {
        if (request.text.contains(QStringLiteral("zewnętrznym edytorze"))) {
            WaitForEditor();
            if (auto act = std::exchange(whileAsked, nullptr))
                act();
        }
        return scripted.Run(request);
    }

private:
    // Once for each fragment: the editor writes "<fragment>.done" when it is finished with it.
    void WaitForEditor()
    {
        const QDir temp(os::PrivateTempDir());
        for (const QString& f : handled_)
            if (temp.exists(f))
                return; // asked again about the same fragment
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            const QStringList done = temp.entryList({QStringLiteral("*.done")}, QDir::Files);
            if (!done.isEmpty()) {
                handled_ << done.first().chopped(5);
                QFile::remove(temp.filePath(done.first()));
                return;
            }
            QThread::msleep(20);
        }
    }
    QStringList handled_;
};

class RasterEdit : public WindowTest {
protected:
    EditorAwarePolicy policy_;
    ui::ScriptedPolicy& dialogs = policy_.scripted;
    ui::ScopedDialogPolicy policy{policy_};
    FakeCad& fake = FakeCad::Install(cadAcad);
    std::unique_ptr<TZevEdu> w;

    void TearDown() override
    {
        w.reset();
        WindowTest::TearDown();
    }

    // A raster file of 40 x 30 pixels with a pattern, placed at northing x, easting 10, one unit a pixel.
    QString Raster(const QString& name, int bits, double x = 0, double rotation = 0)
    {
        const QString path = tree.file(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        Bitmap b(40, 30, bits);
        for (int y = 0; y < 30; ++y)
            for (int c = 0; c < 40; ++c)
                b.SetPixel(c, y, bits == 1 ? uint32_t((c / 3 + y / 2) % 2) : bits == 8 ? uint32_t(c * 6 + y) : uint32_t(c * 0x050301 + y * 0x20));
        EXPECT_EQ(SaveImageFile(b, path, TIMG_FILE_INFO{}), 0);
        DrawSmallRaster(fake, path, x, rotation);
        return path;
    }
    // A 200 x 160 raster of noise, so that no compression brings a file of it below the write limit.
    QString NoisyRaster(const QString& name, int bits)
    {
        const QString path = tree.file(name);
        Bitmap b(200, 160, bits);
        uint32_t seed = 12345;
        for (int y = 0; y < b.Height(); ++y)
            for (int c = 0; c < b.Width(); ++c) {
                seed = seed * 1103515245u + 12345u;
                b.SetPixel(c, y, bits == 1 ? (seed >> 16) & 1 : (seed >> 8) & (bits == 8 ? 0xFF : 0xFFFFFF));
            }
        EXPECT_EQ(SaveImageFile(b, path, TIMG_FILE_INFO{}), 0);
        FakeCad::Raster r;
        r.FilePath = path;
        r.y = 10;
        r.dimx = 30, r.dimy = 40, r.Width = 200, r.Height = 160;
        fake.AddRaster(r);
        return path;
    }
    TZevEdu& Start(bool warnings = false)
    {
        w = std::make_unique<TZevEdu>(QStringList{});
        w->FormShow();
        w->options.ShowRasterEditingWarnings = warnings;
        w->formcompact = false;
        return *w;
    }
    QTreeWidget* List() const { return w->Find<QTreeWidget>(QStringLiteral("ListViewRas")); }
    void Select(std::initializer_list<int> rows)
    {
        List()->clearSelection();
        for (int r : rows)
            List()->topLevelItem(r)->setSelected(true);
    }
    PRas Listed(int row) const { return w->RasLst()[row]; }
    static Bitmap Pixels(const QString& path)
    {
        Bitmap b;
        EXPECT_EQ(LoadBitmapFile(b, path), 0) << path.toStdString();
        return b;
    }
    void Run(int effectNumber, int mode)
    {
        w->Editor().EditParams.effect = effectNumber;
        w->Editor().imgefMode = mode;
        w->Editor().RunEffectEdit();
    }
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
        for (PRas r : w->RasLst())
            files.removeAll(QFileInfo(r->uFile).fileName());
        return files;
    }
};

// Below every file of a noisy raster, above what loading and the settings write.
constexpr rlim_t kRasterWriteLimit = 2048;

// The pixels that differ, as a set of column, row.
std::set<std::pair<int, int>> Differences(const Bitmap& a, const Bitmap& b)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                out.insert({x, y});
    return out;
}

TEST_F(RasterEdit, AreaAndConversionItemsDoNothingWhileAWaitRuns)
{
    Raster(QStringLiteral("plan.bmp"), 8);
    Start(true);
    Select({0});
    const char* const items[] = {
        "MenuItemEditRect", "MenuItemEditShape", "MenuItemEditVector", "MenuItemEditAll", "MenuItemEditSetup",
        "MenuItemColorDepthMonochromeThreshold", "MenuItemColorDepthMonochromeDiffusion", "MenuItemColorDepthGray",
        "MenuItemColorDepth4bit", "MenuItemColorDepth8bit", "MenuItemColorDepthTrueColor", "MenuItemFileFormatBMP",
        "MenuItemFileFormatTIF", "MenuItemFileFormatPNG", "MenuItemFileFormatJPG", "MenuItemCompressionNone",
        "MenuItemCompressionLZW", "MenuItemCompressionJPEG", "MenuItemCompressionPackBits", "MenuItemCompressionG3",
        "MenuItemCompressionG4"};
    const qsizetype shown = dialogs.ShownDialogs().size();
    const qsizetype calls = fake.Calls.size();
    {
        const ui::WaitScope wait;
        for (const char* name : items) {
            SCOPED_TRACE(name);
            QAction* a = w->Find<QAction>(QLatin1String(name));
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->isEnabled());
            emit a->triggered(); // as an activation already queued when the wait began
        }
    }
    EXPECT_EQ(dialogs.ShownDialogs().size(), shown);
    EXPECT_EQ(fake.Calls.size(), calls) << fake.Calls.mid(calls).join(u' ').toStdString();
    for (const char* name : items)
        EXPECT_TRUE(w->Find<QAction>(QLatin1String(name))->isEnabled()) << name;
}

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
        fake.ScriptRect(x + 10, 15, x + 20, 25);
    w->Editor().EditParams.repeat = true;
    Run(0, 2);
    std::set<std::pair<int, int>> expected;
    for (int y = 10; y <= 19; ++y)
        for (int x = 5; x <= 14; ++x)
            expected.insert({x, y});
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i].toStdString());
        PRas ras = w->GetRasterFromRasLstByFilePath(files[i]);
        ASSERT_TRUE(ras);
        ASSERT_FALSE(ras->uFile.isEmpty());
        EXPECT_EQ(Bytes(ras->uFile), originals[i]);
        Bitmap before;
        ASSERT_EQ(LoadBitmapFile(before, ras->uFile), 0);
        EXPECT_EQ(Differences(before, Pixels(files[i])), expected);
        EXPECT_FALSE(ras->Image0) << "the run unloads what it loaded";
        w->Editor().EditUndo(ras);
        EXPECT_EQ(Bytes(files[i]), originals[i]);
        EXPECT_TRUE(ras->uFile.isEmpty());
    }
    EXPECT_EQ(fake.Reloads, 6);
    EXPECT_EQ(Shown(QStringLiteral("Spowoduje to zastąpienie")), 0);
}

// The fill button is a colour button: the fill takes the colour chosen in its palette, on a true-colour
// raster exactly and on a palette raster as its nearest entry.
TEST_F(RasterEdit, FillTakesTheColourButtonsColour)
{
    const QString rgb = Raster(QStringLiteral("rgb.tif"), 24, 0), pal = Raster(QStringLiteral("pal.bmp"), 8, 100);
    const QByteArray original = Bytes(rgb);
    Start();
    auto* flood = w->Find<TColorBtn>(QStringLiteral("ToolButtonFlood"));
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->ActiveColor(), clWhite);
    Select({0, 1});
    EXPECT_TRUE(flood->isEnabled());
    TColPickDlg* dlg = flood->DropDown();
    dlg->ColPick->ColBtns[18]->click(); // red
    EXPECT_EQ(flood->ActiveColor(), 0x0000FFu);
    EXPECT_TRUE(QFileInfo::exists(tree.file(QStringLiteral("config/Velt/registry.ini"))))
        << "the custom colours are kept in the test's tree, not in the user's registry";
    EXPECT_NE(w->Editor().EditParams.fillColor, qRgb(255, 0, 0)) << "choosing a colour starts nothing";
    flood->Btn1->click();
    EXPECT_EQ(w->Editor().EditParams.fillColor, qRgb(255, 0, 0));
    EXPECT_EQ(w->Editor().EditParams.effect, effect::Fill);
    dialogs.Queue(ui::mrYes);
    w->Find<QAction>(QStringLiteral("MenuItemEditAll"))->trigger();
    EXPECT_EQ(Shown(QStringLiteral("ZAMALOWANIE zaznaczonych")), 1);
    for (const QString& file : {rgb, pal}) {
        SCOPED_TRACE(file.toStdString());
        const Bitmap b = Pixels(file);
        const QRgb expected = file == rgb ? qRgb(255, 0, 0) : b.PaletteColor(int(b.ValueForColor(qRgb(255, 0, 0))));
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                ASSERT_EQ(b.PixelColor(x, y), expected) << x << ", " << y;
    }
    PRas ras = w->GetRasterFromRasLstByFilePath(rgb);
    ASSERT_TRUE(ras);
    w->Editor().EditUndo(ras);
    EXPECT_EQ(Bytes(rgb), original);
}

TEST_F(RasterEdit, RectangleOnARotatedRasterIsAPolygon)
{
    const QString path = Raster(QStringLiteral("turned.bmp"), 8, 0, 0.5);
    Start();
    Select({0});
    PRas ras = Listed(0);
    fake.ScriptRect(5, 14, 15, 22);
    w->Editor().EditParams.repeat = false;
    Run(1, 2);
    const Bitmap after = Pixels(path);
    ASSERT_FALSE(ras->uFile.isEmpty());
    const auto changed = Differences(Pixels(ras->uFile), after);
    ASSERT_FALSE(changed.empty());
    // Every changed pixel lies inside the picked rectangle (within its outline), the area is not its box.
    for (const auto& [c, r] : changed) {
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
    EXPECT_TRUE(fake.RasterOfRecord(ras));
    // Refused in the per-file warning: the step stays too.
    w->options.ShowRasterEditingWarnings = true;
    dialogs.Queue(ui::mrCancel);
    Run(0, 1);
    EXPECT_EQ(Bytes(ras->uFile), stepBeforeSecond);
    w->Editor().EditUndo(ras);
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
        WriteFailureGuard failing(kRasterWriteLimit);
        w->Editor().EditUndo(ras);
    }
    EXPECT_EQ(ras->uFile, undo);
    EXPECT_EQ(Bytes(undo), original);
    EXPECT_EQ(Bytes(path), edited);
    EXPECT_EQ(Shown(QStringLiteral("nieznanego błędu")), 1);
    w->Editor().EditUndo(ras);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_FALSE(QFileInfo::exists(undo));
    // An undo file deleted meanwhile only clears the step.
    Run(0, 1);
    QFile::remove(ras->uFile);
    w->Editor().EditUndo(ras);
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
        {"inversion of one raster", [&] { w->Editor().Inversion(ras); }},
        {"threshold conversion", [&] { w->Editor().StartConversion(6); }},
        {"file format", [&] { w->Editor().ConvertRastersFileFormat(QStringLiteral("bmp")); }},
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
        EXPECT_TRUE(fake.RasterOfRecord(ras));
        EXPECT_GT(int(dialogs.ShownDialogs().size()) + fake.Calls.filter(QStringLiteral("ShowCadPrompt")).size(), before);
    }
    EXPECT_EQ(QDir(tree.file(QString())).entryList({QStringLiteral("*.bmp"), QStringLiteral("*.tif*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("plan.tif")});
}

TEST_F(RasterEdit, CorruptRasterShowsOnlyTheLoadMessage)
{
    const QString path = tree.write(QStringLiteral("broken.bmp"), "BM not really a bitmap");
    FakeCad::Raster r;
    r.FilePath = path;
    r.dimx = 30, r.dimy = 40, r.Width = 40, r.Height = 30;
    fake.AddRaster(r);
    Start();
    Select({0});
    Run(0, 1);
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_TRUE(dialogs.ShownDialogs()[0].text.contains(QStringLiteral("Wczytanie rastra")));
    EXPECT_TRUE(fake.Calls.filter(QStringLiteral("ShowCadPrompt")).isEmpty());
    EXPECT_EQ(Bytes(path), "BM not really a bitmap");
    EXPECT_TRUE(Listed(0)->uFile.isEmpty());
}

TEST_F(RasterEdit, DespecklingSaysWhenTheRasterIsNotOneBit)
{
    const QString path = Raster(QStringLiteral("colour.bmp"), 8);
    const QByteArray original = Bytes(path);
    Start();
    Select({0});
    w->Editor().EditParams.speck = 3;
    Run(4, 1);
    EXPECT_EQ(Shown(QStringLiteral("nie jest odpowiedni")), 1);
    PRas ras = Listed(0);
    w->Editor().Despeckle(ras, false, 3);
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
    w->Editor().EditParams.repeat = false;
    for (int answer : {ui::mrNo, ui::mrYes}) {
        fake.ScriptRect(110, 15, 120, 25);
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
    w->options.EditReplaceOriginalFile = true;
    Select({0});
    const QByteArray before = Bytes(a);
    dialogs.Queue(ui::mrCancel);
    Run(0, 1);
    EXPECT_EQ(Shown(QStringLiteral("Spowoduje to zastąpienie")), 1);
    EXPECT_EQ(Bytes(a), before);
    EXPECT_EQ(fake.Calls.filter(QStringLiteral("ShowCadPrompt")),
              QStringList{QStringLiteral("ShowCadPrompt: Nie dokonano edycji rastra a.bmp|")});
}

// With repeat on, every area is edited until a pick is cancelled; Abort at the per-file warning stops
// the visit before the other rasters.
TEST_F(RasterEdit, RepeatAndAbort)
{
    const QString a = Raster(QStringLiteral("a.bmp"), 8, 0), b = Raster(QStringLiteral("b.bmp"), 8, 100);
    Start();
    Select({0, 1});
    w->Editor().EditParams.repeat = true;
    fake.ScriptRect(0, 10, 5, 15);
    fake.ScriptRect(100, 10, 105, 15);
    Run(0, 2);
    EXPECT_FALSE(Listed(0)->uFile.isEmpty());
    EXPECT_FALSE(Listed(1)->uFile.isEmpty());
    EXPECT_EQ(fake.Calls.filter(QStringLiteral("GetCadRect")).size(), 3);

    const QByteArray beforeA = Bytes(a), beforeB = Bytes(b);
    w->options.ShowRasterEditingWarnings = true;
    dialogs.Queue(ui::mrAbort);
    Run(0, 1);
    EXPECT_EQ(Bytes(a), beforeA);
    EXPECT_EQ(Bytes(b), beforeB);
    const auto warnings = dialogs.ShownDialogs();
    ASSERT_EQ(Shown(QStringLiteral("Spowoduje to zastąpienie")), 1);
    EXPECT_EQ(warnings.back().buttons, ui::mbOK | ui::mbCancel | ui::mbAbort);
}

// In the element mode a text or a polyarc is asked again; a closed polyline gives at most 100 vertices.
TEST_F(RasterEdit, PickedElementMustBeAPolyline)
{
    const QString path = Raster(QStringLiteral("plan.bmp"), 8);
    Start();
    Select({0});
    const QString text = fake.AddText(QStringLiteral("0"), 0, 0, 0, QStringLiteral("P1"));
    const QString arc = fake.AddPolyline({{0, 10}, {30, 10}, {30, 50}}, true, true);
    std::vector<CadShapePoint> many;
    // 150 vertices: the first 100 run along the raster's lower half, the rest far away.
    for (int i = 0; i < 100; ++i)
        many.push_back({1.0 + (i % 2) * 10, 12.0 + i * 0.3});
    for (int i = 0; i < 50; ++i)
        many.push_back({5000.0 + i, 5000.0});
    const QString poly = fake.AddPolyline(many, true);
    for (const QString& id : {text, arc, poly})
        fake.ScriptElementPick(id, 1, 1);
    w->Editor().EditParams.repeat = false;
    Run(0, 4);
    EXPECT_EQ(fake.Calls.filter(QStringLiteral("PickEntity")).size(), 3);
    PRas ras = Listed(0);
    ASSERT_FALSE(ras->uFile.isEmpty());
    const auto changed = Differences(Pixels(ras->uFile), Pixels(path));
    EXPECT_FALSE(changed.empty());
    for (const auto& [c, r] : changed)
        EXPECT_GE(r, 17) << "only the lower rows are in the polygon";
}

// The outside editor (kind 2, a test program): never asks msg40; what it saves is taken back.
class OutsideEditorRun : public RasterEdit {
protected:
    QString path;
    QByteArray original;
    void Prepare(int bits, const char* mode)
    {
        path = Raster(QStringLiteral("plan.bmp"), bits);
        original = Bytes(path);
        Start(true);
        Select({0});
        w->options.ExternalEditType = 2;
        w->options.ExternalEditPath = QStringLiteral(TEST_EDITOR_EXE);
        w->Editor().EditParams.repeat = false;
        editorMode.emplace("SHEETSMITH_TEST_EDITOR", mode);
        fake.ScriptRect(10, 15, 20, 25); // rows 10..19, columns 5..14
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
    EXPECT_TRUE(TempFiles().filter(QStringLiteral(".bmp")).isEmpty()) << TempFiles().join(u' ').toStdString();
}

TEST_F(OutsideEditorRun, ADdeCloseDuringTheEditorsQuestionRunsAfterTheEdit)
{
    Prepare(8, "invert");
    w->show(); // command lines run for a window that is open
    QStringList order;
    policy_.whileAsked = [&] {
        EXPECT_TRUE(w->Batch().commandExecuteMacro(QStringLiteral("nosuchcommand")));
        EXPECT_TRUE(w->Batch().commandExecuteMacro(QStringLiteral("zamknij")));
        order << QStringLiteral("asked");
        EXPECT_EQ(w->RasLst().size(), 1) << "nothing closed inside the box";
    };
    dialogs.Queue(ui::mrOk);
    Run(3, 2);
    // The edit finished on its own records.
    ASSERT_EQ(order, QStringList{QStringLiteral("asked")});
    ASSERT_EQ(w->RasLst().size(), 1);
    EXPECT_EQ(Differences(Pixels(Listed(0)->uFile), Pixels(path)).size(), 100u);
    // Back in the program's loop the queued lines run, in order: the failing line, then the close.
    QElapsedTimer timer;
    timer.start();
    while (!w->RasLst().isEmpty() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(w->RasLst().isEmpty());
    EXPECT_EQ(w->Batch().FailedCommands(), 1) << "the first line ran before the close";
}

TEST_F(OutsideEditorRun, EnlargedReplyIsFittedOnYesAndStopsOnCancel)
{
    Prepare(8, "enlarge");
    dialogs.Queue(ui::mrOk);
    dialogs.Queue(ui::mrYes);
    Run(3, 2);
    const Bitmap after = Pixels(path);
    EXPECT_EQ(Differences(Pixels(Listed(0)->uFile), after).size() > 0, true);
    EXPECT_EQ(after.PixelColor(5, 10), qRgb(0, 0, 0));
    EXPECT_EQ(after.PixelColor(14, 19), qRgb(0, 0, 0));
    const QByteArray edited = Bytes(path);
    fake.ScriptRect(10, 15, 20, 25);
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
        fake.ScriptRect(10, 15, 20, 25);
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
    ASSERT_EQ(after.Bits(), 1);
    EXPECT_EQ(after.PixelColor(5, 12), qRgb(255, 255, 255)); // left half of the fragment
    EXPECT_EQ(after.PixelColor(13, 12), qRgb(0, 0, 0));     // light grey became black
}

TEST_F(OutsideEditorRun, EditorThatCannotStartIsReported)
{
    Prepare(8, "invert");
    w->options.ExternalEditPath = tree.file(QStringLiteral("no-such-editor"));
    Run(3, 2);
    EXPECT_EQ(Shown(QStringLiteral("no-such-editor")), 1);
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
        b.FillRect(QRect(0, 0, 40, 30), uint32_t(grey * 0x010101));
        EXPECT_EQ(SaveImageFile(b, path, TIMG_FILE_INFO{}), 0);
        FakeCad::Raster r;
        r.FilePath = path;
        r.dimx = 30, r.dimy = 40, r.Width = 40, r.Height = 30;
        fake.AddRaster(r);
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
    for (const auto& [value, white] : {std::pair{0, false}, {50, true}, {100, true}}) {
        SCOPED_TRACE(value);
        w->Editor().thresholdValue = value;
        w->Editor().StartConversion(6);
        PRas ras = Listed(0);
        EXPECT_EQ(ras->FilePath, path);
        const Bitmap b = Pixels(path);
        EXPECT_EQ(b.Bits(), 8);
        const int level = qRed(b.PixelColor(20, 15));
        EXPECT_TRUE(white ? level > 250 : level < 5) << level;
        w->Editor().EditUndo(ras);
        EXPECT_EQ(Pixels(path).PixelColor(20, 15), grey);
    }
}

TEST_F(Conversions, Group4KeepsTheExtensionAndUndoesExactly)
{
    const QString path = Raster(QStringLiteral("plan.tif"), 1);
    const QByteArray original = Bytes(path);
    Start();
    Select({0});
    w->Editor().StartConversion(5, QStringLiteral("-compress Group4"));
    PRas ras = Listed(0);
    EXPECT_EQ(ras->FilePath, path);
    EXPECT_EQ(ReadTiffCompressionTag(path), 4);
    EXPECT_EQ(Differences(Pixels(path), Pixels(ras->uFile)).size(), 0u);
    EXPECT_EQ(ras->fileinfo.Compression, CompressionFromTiffTag(4));
    w->Editor().EditUndo(ras);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plan.tif")});
}

TEST_F(Conversions, PngForThreeRastersAndBmpThroughItsOwnName)
{
    Raster(QStringLiteral("a.tif"), 24, 0);
    Raster(QStringLiteral("b b \"q\" $x.tif"), 8, 100);
    Raster(QStringLiteral("c.tif"), 1, 200);
    Start();
    Select({0, 1, 2});
    w->Editor().StartConversion(5, QString(), QStringLiteral(".png"));
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), (QStringList{QStringLiteral("a.png"), QStringLiteral("b b \"q\" $x.png"),
                                                                     QStringLiteral("c.png")}));
    EXPECT_TRUE(w->Editor().EditParams.convertExtension.isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Listed(i)->FilePath.endsWith(QStringLiteral(".png")));
    // The next compression conversion keeps each raster's own extension.
    w->Editor().StartConversion(5, QStringLiteral("-compress None"));
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files).size(), 3);

    Select({0});
    w->Editor().ConvertRastersFileFormat(QStringLiteral("bmp"));
    EXPECT_EQ(QFileInfo(Listed(0)->FilePath).fileName(), QStringLiteral("a.bmp"));
    EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("a$$$new.bmp"))));
    EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("a.png"))));
    PRas ras = Listed(0);
    w->Editor().EditUndo(ras);
    EXPECT_EQ(QFileInfo(ras->FilePath).fileName(), QStringLiteral("a.png"));
    EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("a.bmp"))));
}

TEST_F(Conversions, ToolFailureKeepsTheRasterAndShowsItsLines)
{
    const QString path = NoisyRaster(QStringLiteral("plan.tif"), 24);
    const QByteArray original = Bytes(path);
    Start();
    Select({0});
    w->Editor().StartConversion(5, QStringLiteral("-no-such-option"));
    EXPECT_EQ(Bytes(path), original);
    EXPECT_GE(Shown(QStringLiteral("no-such-option")), 1);
    EXPECT_EQ(fake.Calls.filter(QStringLiteral("ShowCadPrompt")).size(), 1);
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.tif")});
    {
        WriteFailureGuard failing(kRasterWriteLimit);
        w->Editor().StartConversion(5, QStringLiteral("-compress LZW"));
    }
    EXPECT_EQ(Bytes(path), original);
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.tif")});
}

} // namespace

TEST_F(RasterEdit, UndoButtonUndoesOneCopyAtOnceAndCountsSeveralInItsMenu)
{
    const QString a = Raster(QStringLiteral("a.tif"), 24);
    const QString b = Raster(QStringLiteral("b.tif"), 24, 100);
    const QByteArray originalA = Bytes(a), originalB = Bytes(b);
    Start();
    ASSERT_EQ(w->RasLst().size(), 2);
    Select({0, 1});
    Run(effect::Inversion, 1);
    ASSERT_NE(Bytes(a), originalA);
    ASSERT_NE(Bytes(b), originalB);
    w->UpdateRasterEditButtons();
    ASSERT_EQ(w->Editor().RasUndoCount, 2);
    ASSERT_TRUE(w->Editor().LastEditedRas);
    auto* button = w->Find<QToolButton>(QStringLiteral("ToolButtonUndo"));
    auto* menu = w->Find<QMenu>(QStringLiteral("PopupMenuUndo"));
    const QString last = QFileInfo(w->Editor().LastEditedRas->FilePath).fileName();

    button->click();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(w->Find<QAction>(QStringLiteral("MenuItemUndoLastEdited"))->text(),
              QStringLiteral("Cofnij ostatnią edycję (%1)").arg(last));
    EXPECT_EQ(w->Find<QAction>(QStringLiteral("MenuItemUndoAll"))->text(),
              QStringLiteral("Cofnij edycyję na wszystkich rastrach (2)"));
    EXPECT_NE(Bytes(a), originalA) << "the menu undoes nothing by itself";
    menu->hide();

    // One copy among the selected: the button undoes it without the menu.
    const int other = w->Editor().LastEditedRas == Listed(0) ? 1 : 0;
    Select({other});
    w->UpdateRasterEditButtons();
    ASSERT_EQ(w->Editor().RasUndoCount, 1);
    button->click();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(Bytes(Listed(other)->FilePath), other == 0 ? originalA : originalB);
    EXPECT_EQ(w->Editor().RasUndoCount, 0);
    button->click(); // nothing to undo: nothing happens
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(RasterEdit, EditAreaMenuFollowsTheLayoutAndItsSetupItem)
{
    Raster(QStringLiteral("a.tif"), 24);
    Start();
    auto* menu = w->Find<QMenu>(QStringLiteral("PopupMenuEditRaster"));
    const struct {
        int effect;
        bool compact;
        const char* wholeCaption;
        bool setup;
    } rows[] = {
        {effect::Despeckle, true, "Zastosuj do wszystkich rastrów", true},
        {effect::Despeckle, false, "Zastosuj do całego rastra", true},
        {effect::Inversion, false, "Zastosuj do całego rastra", false},
        {effect::Inversion, true, "Zastosuj do wszystkich rastrów", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wholeCaption);
        w->formcompact = row.compact;
        w->Editor().StartEditEffect(row.effect, w->Find<QWidget>(QStringLiteral("ToolButtonInversion")));
        ASSERT_TRUE(menu->isVisible());
        EXPECT_EQ(w->Find<QAction>(QStringLiteral("MenuItemEditAll"))->text(), QString::fromUtf8(row.wholeCaption));
        EXPECT_EQ(w->Find<QAction>(QStringLiteral("MenuItemEditSetup"))->isVisible(), row.setup);
        // The separator stands right before "Ustawienia..." and shows with it.
        const QList<QAction*> items = menu->actions();
        const int setup = int(items.indexOf(w->Find<QAction>(QStringLiteral("MenuItemEditSetup"))));
        ASSERT_GT(setup, 0);
        EXPECT_TRUE(items[setup - 1]->isSeparator());
        EXPECT_EQ(items[setup - 1]->isVisible(), row.setup);
        menu->hide();
    }
    EXPECT_EQ(w->Find<QAction>(QStringLiteral("MenuItemCopyPathToClipboard"))->text(), QStringLiteral("Kopiuj ścieżkę do schowka"));
}
