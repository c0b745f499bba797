// The new raster's run from the fit to the destination: "#nul", replacing the source's file, a failed save,
// cancel, skipping the save, and the batch-mode failures.
#include "calibration/run/CalNewRasterRun.h"

#include "calibration/run/CalThread.h"

#include "calibration/tests/ResampleTestImages.h"
#include "core/TiffBandWriter.h"
#include "testdata/support/WriteFailure.h"
#include "platform/ui/DialogService.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <tuple>

using namespace resampletest;

namespace {

// Plays the program around the run. The raster list is real and owns its rasters; most other calls
// only leave a line in log, so a test can check which happened and in what order. Names and
// answers are queues taken from the front.
class FakeServices final : public TNewRasterServices {
public:
    // Frees what is still listed, which covers the source and a destination the run has added. A
    // raster taken out of the list must be freed by whoever takes it out, as ReleaseRaster does.
    ~FakeServices() override
    {
        for (PRas r : list)
            FreeRas(r);
    }
    QList<PRas>& RasterList() override { return list; }
    void ReleaseRaster(PRas& Ras) override
    {
        // The log line appears only for a listed raster, but the record is freed either way.
        if (const int index = int(list.indexOf(Ras)); index >= 0) {
            log << QStringLiteral("remove item %1").arg(index);
            list.removeAt(index);
        }
        FreeRas(Ras);
    }
    void DetachRaster(PRas Ras) override { log << "detach " + Ras->FilePath; }
    bool AttachRaster(PRas Ras) override
    {
        log << "attach " + Ras->FilePath;
        return attaches;
    }
    void SetDstRas(PRas) override { log << QStringLiteral("set destination"); }
    void UpdateRasterList() override {}
    void UnloadRasterResources(PRas) override { log << QStringLiteral("unload"); }
    void UnloadAllRasterResources() override { log << QStringLiteral("unload all"); }
    void ShowNoSource() override { log << QStringLiteral("no source"); }
    QString ChooseSaveName(const Bitmap&, const QString& proposed, TIMG_FILE_INFO&) override
    {
        log << "choose " + proposed;
        // With no name left it answers as a cancelled save dialog does.
        return names.isEmpty() ? QString() : names.takeFirst();
    }
    void WriteReport(PRas) override { log << QStringLiteral("report"); }
    int CadType() override { return 0; }
    int Ask(const QString& text, ui::MsgDlgType, ui::MsgDlgButtons) override
    {
        asked << text;
        // With no answer left the question ends as mrNone, which stands for nobody answering.
        return answers.isEmpty() ? ui::mrNone : answers.takeFirst();
    }

    QList<PRas> list;
    QStringList names;
    QStringList log;
    QList<int> answers; // to the questions, in turn
    bool attaches = true; // the drawing takes the raster
    QStringList asked;
};

// A listed source raster of w x h pixels, placed at 0.5 units a pixel, with its file on disk.
struct Scene {
    testsupport::TempTree tree;
    FakeServices services;
    PRas source = new TRas;
    PRas destination = nullptr;
    QString output, last;
    // The run works on these four variables themselves, so a test sees the source become null or
    // the destination appear here. They must be declared before it.
    TNewRasterRun run{source, destination, output, last};
    TCalProgress progress;

    Scene(int w, int h, int bits, const QString& fileName = QStringLiteral("scan.tif"), double rotation = 0.1)
    {
        // Only 24-bit scans get a pattern here; the tests that compare pixels at other depths draw
        // their own.
        source->Image0 = std::make_unique<Bitmap>(bits == 24 ? PositionCoded(w, h) : Bitmap(w, h, bits));
        source->Width = w;
        source->Height = h;
        source->x = 5600000;
        source->y = 6500000;
        // dimx spans the rows and dimy the columns: 40 by 30 pixels at 0.5 units give 15 and 20.
        source->dimx = h * 0.5;
        source->dimy = w * 0.5;
        source->Rotation = rotation;
        // The file holds plain text and no image, so a test can tell by its bytes whether the run
        // has touched it.
        source->FilePath = tree.write(fileName, "the scan");
        services.list.append(source);
        run.BatchMode = true;
        run.SendToCad = true;
        run.Rotation = 0;
        run.PixelSize = 0.5;
        run.CalMethod = 2;
        run.CornerImages = CornerImagesOf(*source);
        // Six points, three columns by two rows: for 40 by 30 pixels the columns are 4, 20 and 36
        // and the rows 3 and 27. Their project positions come from the source's own placement, so
        // all of them agree with one exact transformation.
        for (double c : {0.1 * w, 0.5 * w, 0.9 * w})
            for (double r : {0.1 * h, 0.9 * h}) {
                double X, Y;
                PixelToWorld(*source, c, r, X, Y);
                run.Points.push_back({c, r, X, Y});
            }
    }
    TNewRasterResult Make() { return MakeNewRaster(run, services, progress); }
};

TEST(NewRasterRunTest, NulMakesADestinationWithoutAFile)
{
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    Scene s(40, 30, 24);
    // Set beforehand so that the check below can tell an untouched last path from one the run has
    // written.
    s.last = QStringLiteral("/earlier/raster.tif");
    s.output = QStringLiteral("#nul");
    ASSERT_EQ(s.Make().Status, TNewRasterStatus::Saved);
    ASSERT_TRUE(s.destination);
    EXPECT_TRUE(s.destination->FilePath.isEmpty());
    EXPECT_EQ(s.destination->SavedFilePath, QStringLiteral("#nul"));
    EXPECT_EQ(s.last, QStringLiteral("/earlier/raster.tif"));
    EXPECT_TRUE(s.output.isEmpty());
    EXPECT_TRUE(s.destination->enabled);
    ASSERT_TRUE(s.destination->Image0);
    // The scan is turned by 0.1 and the new raster by 0, so the box grows: 40 * cos 0.1 + 30 * sin
    // 0.1 is about 42.8 pixels at the same pixel size.
    EXPECT_GT(s.destination->Image0->Width(), 40); // the turned scan's box
    EXPECT_TRUE(s.services.list.contains(s.destination));
    EXPECT_TRUE(s.services.log.contains(QStringLiteral("set destination")));
    EXPECT_FALSE(s.services.log.contains(QStringLiteral("report"))); // batch mode writes no report
    EXPECT_EQ(s.source, s.services.list.first()); // the source stays
    EXPECT_EQ(s.tree.read("scan.tif"), QByteArray("the scan"));
}

TEST(NewRasterRunTest, ReplacingTheSourceClosesItAndReplacesItsFile)
{
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    Scene s(40, 30, 24);
    const QString path = s.source->FilePath;
    // No output path is given, so the new raster goes to the source's own path.
    s.run.OverwriteSource = true;
    ASSERT_EQ(s.Make().Status, TNewRasterStatus::Saved);
    EXPECT_EQ(s.source, nullptr);
    EXPECT_TRUE(s.services.log.contains("detach " + path));
    EXPECT_TRUE(s.services.log.contains(QStringLiteral("no source")));
    ASSERT_TRUE(s.destination);
    EXPECT_EQ(s.destination->FilePath, path);
    EXPECT_EQ(s.last, path);
    EXPECT_TRUE(s.services.log.contains("attach " + path));
    Bitmap saved;
    TIMG_FILE_INFO info;
    // Loading succeeds only if the text that the scene put there has given way to a real image.
    ASSERT_EQ(LoadImageFile(saved, path, info), 0);
    EXPECT_EQ(saved.Width(), s.destination->Width);
    EXPECT_EQ(saved.Width() % 4, 0); // 24-bit rows widened
}

TEST(NewRasterRunTest, OnlyRastersOfTheSameFileAreReleased)
{
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    Scene s(40, 30, 8);
    PRas sameFile = new TRas;
    // The doubled slash makes a different string for the same file, so the match has to be made on
    // the file and not on the text of the path.
    sameFile->FilePath = s.tree.file("out//new.tif");
    PRas otherCase = new TRas;
    otherCase->FilePath = s.tree.file("out/NEW.tif");
    s.services.list << sameFile << otherCase;
    // The folder is made here because the run does not create it; a missing one fails the save.
    QDir().mkpath(s.tree.file("out"));
    s.output = s.tree.file("out/new.tif");
    ASSERT_EQ(s.Make().Status, TNewRasterStatus::Saved);
    EXPECT_FALSE(s.services.list.contains(sameFile)) << "replaced by the new file";
    EXPECT_TRUE(s.services.list.contains(otherCase)) << "another file on this system";
    EXPECT_TRUE(s.services.list.contains(s.source));
}

TEST(NewRasterRunTest, AFailedSaveKeepsTheSourceFileAndFailsTheBatchCommand)
{
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    // The name is refused only when the image is to be saved, so the run goes through the
    // resampling first and the failure comes late.
    Scene s(40, 30, 24, QStringLiteral("scan.xyz")); // no writer for this name
    s.run.OverwriteSource = true;
    const TNewRasterResult r = s.Make();
    EXPECT_EQ(r.Status, TNewRasterStatus::Failed);
    EXPECT_EQ(s.destination, nullptr);
    EXPECT_EQ(s.tree.read("scan.xyz"), QByteArray("the scan"));
    // The resources given up for the resampling are reported even though the save failed
    // afterwards.
    EXPECT_TRUE(s.services.log.contains(QStringLiteral("unload all")));
    EXPECT_FALSE(s.services.log.filter("attach").size());
    // The reason is the result's, for the caller to show once; the run itself showed and asked nothing.
    EXPECT_EQ(r.Message, QStringLiteral("Nie mogę nadpisać rastra, spróbuj podać inną nazwę pliku."));
    // The policy collects the error boxes shown without a person; an empty list proves that the
    // text went into the result alone.
    EXPECT_TRUE(policy.TakeErrors().isEmpty());
    EXPECT_TRUE(s.services.asked.isEmpty());
    // The file was not replaced: the source stays in the drawing, in the list and in the run.
    ASSERT_NE(s.source, nullptr);
    EXPECT_TRUE(s.services.list.contains(s.source));
    EXPECT_TRUE(s.services.log.filter("detach").isEmpty());
    EXPECT_TRUE(s.services.log.filter("remove item").isEmpty());
}

// A path into a folder that does not exist names the folder as the cause.
TEST(NewRasterRunTest, AMissingFolderIsNamedAsTheCause)
{
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    Scene s(40, 30, 8);
    s.output = s.tree.file("missing/new.tif");
    const TNewRasterResult r = s.Make();
    EXPECT_EQ(r.Status, TNewRasterStatus::Failed);
    EXPECT_EQ(r.Message, QStringLiteral("Nie mogę zapisać rastra, ponieważ folder %1 nie istnieje. Podaj nazwę pliku w "
                                        "istniejącym folderze.")
                             .arg(s.tree.file("missing")));
    // The run must not create the folder as a side effect of trying to save.
    EXPECT_FALSE(QFileInfo::exists(s.tree.file("missing")));
}

TEST(NewRasterRunTest, SkippingTheSaveAfterAFailedOverwriteKeepsTheSource)
{
    ui::ScriptedPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    Scene s(30, 20, 24, QStringLiteral("scan.xyz")); // no writer for this name
    s.run.BatchMode = false;
    s.run.OverwriteSource = true;
    policy.Queue(ui::ScriptedPolicy::Answer{}); // the progress window ends by itself
    // The answers follow the path of the run: overwriting fails and the message is confirmed, the
    // save dialog has no name to give and counts as cancelled, and Yes to the question then skips
    // the save. A change in the order of the questions breaks this test.
    s.services.answers = {ui::mrOk,             // "msg23" after the failed save
                          ui::mrYes};           // no other name chosen: skip saving
    EXPECT_EQ(s.Make().Status, TNewRasterStatus::Cancelled);
    ASSERT_EQ(s.services.asked.size(), 2);
    EXPECT_TRUE(s.services.asked[0].startsWith(QStringLiteral("Nie mogę nadpisać rastra")));
    EXPECT_TRUE(s.services.asked[1].startsWith(QStringLiteral("Czy na pewno chcesz pominąć zapisanie rastra")));
    EXPECT_EQ(policy.ShownDialogs().size(), 1) << "the progress window alone";
    ASSERT_NE(s.source, nullptr);
    // The list holds the source alone, so the new raster that was not saved has not been left in
    // it.
    EXPECT_EQ(s.services.list, QList<PRas>{s.source});
    EXPECT_EQ(s.source->FilePath, s.tree.file("scan.xyz")) << "the record is alive and unchanged";
    EXPECT_TRUE(s.services.log.filter("detach").isEmpty());
    EXPECT_FALSE(s.services.log.contains(QStringLiteral("no source")));
    EXPECT_EQ(s.destination, nullptr);
    EXPECT_EQ(s.tree.read("scan.xyz"), QByteArray("the scan"));
}

TEST(NewRasterRunTest, ASizeBeyondThePixelCountsIsRefusedAsSuch)
{
    // The new raster would be about 21 units wide. At 1e-9 that is some 2e10 pixels, more than a
    // 32-bit int holds, and at 1e-300 it is beyond every integer type. Converting such a double to
    // an integer is undefined, so the size must be refused while it is still a double.
    for (const double pixelSize : {1e-9, 1e-300}) {
        ui::BatchPolicy policy;
        ui::ScopedDialogPolicy use(policy);
        Scene s(40, 30, 8);
        s.output = s.tree.file("new.tif");
        s.run.PixelSize = pixelSize;
        const TNewRasterResult r = s.Make();
        EXPECT_EQ(r.Status, TNewRasterStatus::Failed) << pixelSize;
        EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Nowy raster byłby zbyt duży"))) << r.Message.toStdString();
        EXPECT_TRUE(policy.TakeErrors().isEmpty()) << pixelSize;
        EXPECT_FALSE(QFile::exists(s.tree.file("new.tif")));
        EXPECT_TRUE(s.services.log.filter("unload").isEmpty()) << "no memory was asked for";
    }
}

TEST(NewRasterRunTest, BatchModeWithoutAnOutputPathFails)
{
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    Scene s(20, 20, 8);
    const TNewRasterResult r = s.Make();
    EXPECT_EQ(r.Status, TNewRasterStatus::Failed);
    EXPECT_FALSE(s.services.log.filter("choose").size()); // no save dialog in batch mode
    // Neither an output nor overwriting is set, and the run answers with the same text as for a
    // save that failed.
    EXPECT_EQ(r.Message, QStringLiteral("Nie mogę nadpisać rastra, spróbuj podać inną nazwę pliku."));
    EXPECT_TRUE(policy.TakeErrors().isEmpty());
}

TEST(NewRasterRunTest, InteractiveChoiceRetriesAfterAFailedSaveAndMaySkip)
{
    ui::ScriptedPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    Scene s(30, 20, 24);
    s.run.BatchMode = false;
    // The first name has no writer and fails, the second is good. Hence two save dialogs, but only
    // one message between them.
    s.services.names = {s.tree.file("bad.xyz"), s.tree.file("calibrated.tif")};
    // One queued answer is enough for both attempts, because the retry saves the image already
    // made and opens no second progress window.
    policy.Queue(ui::ScriptedPolicy::Answer{}); // the progress window ends by itself
    s.services.answers = {ui::mrOk};            // "msg23" after the failed save
    ASSERT_EQ(s.Make().Status, TNewRasterStatus::Saved);
    EXPECT_EQ(s.services.asked.size(), 1);
    EXPECT_EQ(s.destination->FilePath, s.tree.file("calibrated.tif"));
    EXPECT_TRUE(QFile::exists(s.tree.file("calibrated.tif")));
    // Here the report is written, unlike in batch mode.
    EXPECT_TRUE(s.services.log.contains(QStringLiteral("report")));
    EXPECT_EQ(s.services.log.filter("choose").size(), 2);

    // the dialog cancelled, and "Yes" to skipping: nothing saved, no destination change
    Scene t(30, 20, 24);
    t.run.BatchMode = false;
    policy.Queue(ui::ScriptedPolicy::Answer{});
    // This scene has no names, so the save dialog counts as cancelled at once and the only answer
    // goes to the question about skipping.
    t.services.answers = {ui::mrYes};
    EXPECT_EQ(t.Make().Status, TNewRasterStatus::Cancelled);
    EXPECT_EQ(t.destination, nullptr);
}

TEST(NewRasterRunTest, TheNameIsAskedAgainOnlyAfterANo)
{
    ui::ScriptedPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    // No, then a name: saved. Nobody answering the question: skipped, not asked for ever.
    Scene s(30, 20, 24);
    s.run.BatchMode = false;
    // The empty name stands for a cancelled dialog; the No that follows brings the dialog back,
    // and it then gives the second name.
    s.services.names = {QString(), s.tree.file("second.tif")};
    s.services.answers = {ui::mrNo};
    policy.Queue(ui::ScriptedPolicy::Answer{});
    ASSERT_EQ(s.Make().Status, TNewRasterStatus::Saved);
    EXPECT_EQ(s.services.log.filter("choose").size(), 2);
    EXPECT_TRUE(QFile::exists(s.tree.file("second.tif")));

    Scene t(30, 20, 24);
    t.run.BatchMode = false;
    policy.Queue(ui::ScriptedPolicy::Answer{});
    EXPECT_EQ(t.Make().Status, TNewRasterStatus::Cancelled);
    // The question was asked once and came back as mrNone. Taking that for a No would repeat the
    // dialog without end when nobody is there.
    EXPECT_EQ(t.services.asked.size(), 1);
    EXPECT_EQ(t.destination, nullptr);
}

TEST(NewRasterRunTest, WithoutAPersonNoNameIsAskedEvenOutsideABatchCommand)
{
    // The batch policy is in force while the run's own BatchMode is off, so the result has to
    // follow from the policy and not from the flag.
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    Scene s(20, 20, 8);
    s.run.BatchMode = false; // a line over DDE on a machine without a screen
    EXPECT_EQ(s.Make().Status, TNewRasterStatus::Failed);
    EXPECT_TRUE(s.services.log.filter("choose").isEmpty());
    EXPECT_TRUE(s.services.asked.isEmpty());
}

TEST(NewRasterRunTest, CancelLeavesTheSourceAsItWas)
{
    ui::ScriptedPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    Scene s(1500, 1000, 1); // black corners: inverted for the resampling when autoinvras is on
    s.run.BatchMode = false;
    s.run.UseHausbrandt = true;
    s.run.EnableFastC = false;
    // A copy of the pixels, because the run may change the source's image while it works and has
    // to put it back when cancelled.
    const Bitmap before = s.source->Image0->Clone();
    ui::ScriptedPolicy::Answer cancel;
    // Clicks every button of the progress window, so the test does not depend on the label of the
    // cancel button.
    cancel.act = [](QDialog* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            b->click();
    };
    policy.Queue(cancel);
    EXPECT_EQ(s.Make().Status, TNewRasterStatus::Cancelled);
    EXPECT_EQ(s.destination, nullptr);
    EXPECT_EQ(s.output, QString());
    ASSERT_TRUE(s.source && s.source->Image0);
    // Rows are stored bottom up, so the last row has the lowest address and Pitch times Height
    // bytes from there cover the whole image, padding included.
    EXPECT_EQ(0, std::memcmp(before.Row(before.Height() - 1), s.source->Image0->Row(before.Height() - 1),
                             size_t(before.Pitch()) * size_t(before.Height())));
}

// A 1-bit scan with black margins around a white sheet with black lines: its corners are dark.
void DrawDarkCorneredScan(Bitmap& b)
{
    const int w = b.Width(), h = b.Height();
    b.FillRect(QRect(0, 0, w, h), 0);
    // For 300 by 200 pixels the sheet is 255 by 167 and starts at 23, 17, which leaves margins of
    // 23 left, 22 right, 17 above and 16 below. All four corners stay 0.
    b.FillRect(QRect(23, 17, w - 45, h - 33), 1);
    // The lines slant by 9 pixels and are 13 apart, so the image has detail on which a wrong
    // polarity or a shifted pixel shows.
    for (int x = 30; x < w - 30; x += 13)
        b.DrawLine({x, 20}, {x + 9, h - 20}, 0);
}

// The pixels of a 1-bit image without the padding at the row ends: 300 pixels take (300 + 7) / 8 =
// 38 bytes a row. At a higher depth this would cover only the first part of each row.
QByteArray PixelBytes(const Bitmap& b)
{
    QByteArray out;
    for (int y = 0; y < b.Height(); ++y)
        out.append(reinterpret_cast<const char*>(b.Row(y)), (b.Width() + 7) / 8);
    return out;
}

TEST(NewRasterRunTest, ADarkCorneredScanIsResampledAsItsNegativeAndStaysAsItWas)
{
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    // The same scan already turned negative, resampled without the polarity step, gives the expected image.
    Scene reference(300, 200, 1);
    DrawDarkCorneredScan(*reference.source->Image0);
    reference.source->Image0->InvertRect(QRect(0, 0, 300, 200));
    reference.run.autoinvras = false;
    // With the polarity step switched off the run takes the pixels as they are, so the negative
    // made by hand is what gets resampled.
    reference.output = QStringLiteral("#nul");
    ASSERT_EQ(reference.Make().Status, TNewRasterStatus::Saved);
    const QByteArray expected = PixelBytes(*reference.destination->Image0);

    struct Ending {
        const char* name;
        const char* output; // in the scene's folder, or "#nul"
        bool badFit;
        TNewRasterStatus status;
    };
    // Each ending leaves the run by another way, and on each of them the inverted source has to be
    // turned back.
    const Ending endings[] = {
        {"no file", "#nul", false, TNewRasterStatus::Saved},
        {"a TIFF file", "new.tif", false, TNewRasterStatus::Saved},
        {"a failed save", "new.xyz", false, TNewRasterStatus::Failed},
        {"a failed fit", "#nul", true, TNewRasterStatus::Failed},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        Scene s(300, 200, 1);
        DrawDarkCorneredScan(*s.source->Image0);
        const QByteArray before = PixelBytes(*s.source->Image0);
        const QString name = QString::fromLatin1(e.output);
        const QString path = name == QLatin1String("#nul") ? name : s.tree.file(name);
        s.output = path;
        if (e.badFit)
            for (TNewRasterPoint& p : s.run.Points)
                p = s.run.Points.front();
        ASSERT_EQ(s.Make().Status, e.status);
        // Empties the errors a failing ending may have left, so that they do not carry over to the
        // next one.
        policy.TakeErrors();
        ASSERT_TRUE(s.source && s.source->Image0);
        EXPECT_TRUE(s.services.list.contains(s.source));
        // Compares against the pixels taken before the run: the inversion must be undone after a
        // success as well as after a failure.
        EXPECT_EQ(PixelBytes(*s.source->Image0), before) << "the source's pixels";
        EXPECT_EQ(s.tree.read("scan.tif"), QByteArray("the scan"));
        if (e.status != TNewRasterStatus::Saved) {
            EXPECT_EQ(s.destination, nullptr);
            continue;
        }
        ASSERT_TRUE(s.destination && s.destination->Image0);
        EXPECT_EQ(PixelBytes(*s.destination->Image0), expected);
        if (name != QLatin1String("#nul")) {
            Bitmap saved;
            TIMG_FILE_INFO info;
            ASSERT_EQ(LoadImageFile(saved, path, info), 0);
            EXPECT_EQ(PixelBytes(saved), expected) << "white corners are kept in the file";
        }
    }
}

QStringList FilesIn(const QString& folder)
{
    // Hidden and system files are listed too, so a temporary file left under a dotted name would
    // show. Sorting by name lets the result be compared with a fixed list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A run that leaves the new image to its file writes it band by band as it resamples: the raster file and the
// world file beside it are byte for byte those of a run that keeps the image (a 1-bit scan with dark corners
// turned to white corners as before), which is the converter's file of that image, and the destination is the
// same record without an image. A disk that fills up midway fails either run and leaves the old raster and
// its world file as they were.
TEST(NewRasterRunTest, ARunThatLeavesTheImageToItsFileWritesItInBands)
{
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    struct Case {
        const char* name;
        int w, h, bits; // 24 bits: two bands and a part
    };
    const Case cases[] = {{"RGB", 1500, 1001, 24}, {"1-bit with dark corners", 300, 200, 1}, {"8-bit", 97, 61, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scene is made on the heap because its run refers to the scene's own members, which
        // must not move.
        const auto scene = [&](bool keep) {
            auto s = std::make_unique<Scene>(c.w, c.h, c.bits);
            if (c.bits == 1)
                DrawDarkCorneredScan(*s->source->Image0);
            else if (c.bits == 8)
                for (int y = 0; y < c.h; ++y)
                    for (int x = 0; x < c.w; ++x)
                        s->source->Image0->SetPixel(x, y, uint32_t(x * 7 + y * 13) % 256u);
            s->run.KeepNewImage = keep;
            // Both files exist beforehand, so a success must replace them and a failure must leave
            // them, and either shows in the bytes.
            s->tree.write("new.tif", "the old raster");
            s->tree.write("new.tfw", "the old world file");
            s->output = s->tree.file("new.tif");
            return s;
        };
        // The run that keeps the image is the yardstick: its files, record and service calls are
        // what the run writing in bands must reproduce.
        const auto kept = scene(true);
        ASSERT_EQ(kept->Make().Status, TNewRasterStatus::Saved);
        const auto banded = scene(false);
        ASSERT_EQ(banded->Make().Status, TNewRasterStatus::Saved);
        EXPECT_TRUE(banded->tree.read("new.tif") == kept->tree.read("new.tif")) << "the raster files differ";
        ASSERT_TRUE(kept->destination && kept->destination->Image0);
        const QString whole = kept->tree.file("whole.tif");
        // Saves the kept image once more in one go with the same file information, which ties both
        // ways of writing to the bytes of SaveImageFile.
        ASSERT_EQ(SaveImageFile(*kept->destination->Image0, whole, kept->destination->fileinfo), 0);
        EXPECT_TRUE(kept->tree.read("whole.tif") == kept->tree.read("new.tif")) << "not the converter's file";
        QFile::remove(whole);
        EXPECT_EQ(banded->tree.read("new.tfw"), kept->tree.read("new.tfw"));
        EXPECT_NE(banded->tree.read("new.tfw"), QByteArray("the old world file"));
        // Just the scan and the two new files: no temporary file of the band writer remains after
        // a success.
        EXPECT_EQ(FilesIn(banded->tree.path()), (QStringList{"new.tfw", "new.tif", "scan.tif"}));
        ASSERT_TRUE(kept->destination && banded->destination);
        const TRas& a = *kept->destination;
        const TRas& b = *banded->destination;
        EXPECT_EQ(b.Image0, nullptr);
        EXPECT_EQ(b.FilePath, banded->tree.file("new.tif"));
        EXPECT_EQ(b.SavedFilePath, b.FilePath);
        EXPECT_EQ(banded->last, b.FilePath);
        // The placement is compared for exact equality, with no tolerance, as both runs must work
        // it out in the same way.
        EXPECT_EQ(std::tie(b.Width, b.Height, b.x, b.y, b.dimx, b.dimy, b.Rotation),
                  std::tie(a.Width, a.Height, a.x, a.y, a.dimx, a.dimy, a.Rotation));
        EXPECT_EQ(b.fileinfo, a.fileinfo);
        // The two scenes live in different temporary folders, so the folder is replaced by a
        // common marker before the logs are compared. The order of the calls counts too.
        EXPECT_EQ(banded->services.log.join('\n').replace(banded->tree.path(), "<folder>"),
                  kept->services.log.join('\n').replace(kept->tree.path(), "<folder>"));
        EXPECT_TRUE(banded->services.list.contains(banded->destination));
        EXPECT_TRUE(policy.TakeErrors().isEmpty());

        for (const bool keep : {false, true}) {
            SCOPED_TRACE(keep ? "the image kept" : "left to the file");
            const auto full = scene(keep);
            TNewRasterResult failed;
            {
                // The limit is half the size of the finished file, so the write gets under way and
                // then breaks off. The guard lives in its own block, so the limit is lifted before
                // the files are read and checked.
                WriteFailureGuard disk(rlim_t(kept->tree.read("new.tif").size() / 2));
                failed = full->Make();
            }
            EXPECT_EQ(failed.Status, TNewRasterStatus::Failed);
            EXPECT_EQ(failed.Message, QStringLiteral("Nie mogę nadpisać rastra, spróbuj podać inną nazwę pliku."));
            EXPECT_EQ(full->tree.read("new.tif"), QByteArray("the old raster"));
            EXPECT_EQ(full->tree.read("new.tfw"), QByteArray("the old world file"));
            EXPECT_EQ(FilesIn(full->tree.path()), (QStringList{"new.tfw", "new.tif", "scan.tif"})) << "no half file";
            EXPECT_EQ(full->destination, nullptr);
            EXPECT_TRUE(full->services.list.contains(full->source));
            // The drawing must not be handed a file that was not completed.
            EXPECT_TRUE(full->services.log.filter("attach").isEmpty());
        }
        policy.TakeErrors();
    }
}

// A flush of the new file's rows that fails behind the band writer fails the file as a full disk does: the
// run that leaves the image to its file fails and leaves the old raster and world file; the run that keeps
// the image saves it whole instead.
TEST(NewRasterRunTest, AFlushThatFailsBehindTheWriterFailsTheFileItWrites)
{
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    const std::thread::id runThread = std::this_thread::get_id();
    // The hook tells the flushes apart by thread: one on the run's own thread succeeds, one on
    // another thread fails with EIO. The failure therefore comes from behind the writer and must
    // be carried back to the run.
    TTiffBandWriter::SetDataSyncHook([&](int) {
        errno = EIO;
        return std::this_thread::get_id() == runThread ? 0 : -1;
    });
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "the image kept" : "left to the file");
        // Turned by 0.1, the box is about 2300 * (cos 0.1 + sin 0.1) = 2518 pixels each way, and
        // 2518 * 2518 * 3 bytes make the 19 MB. A much smaller scan might never start a flush
        // behind the writer, and the test would then prove nothing.
        Scene s(2300, 2300, 24); // some 19 MB of new rows: the writer asks for a flush behind it
        s.run.KeepNewImage = keep;
        s.tree.write("new.tif", "the old raster");
        s.tree.write("new.tfw", "the old world file");
        s.output = s.tree.file("new.tif");
        const TNewRasterResult result = s.Make();
        if (!keep) {
            EXPECT_EQ(result.Status, TNewRasterStatus::Failed);
            EXPECT_EQ(result.Message, QStringLiteral("Nie mogę nadpisać rastra, spróbuj podać inną nazwę pliku."));
            EXPECT_EQ(s.tree.read("new.tif"), QByteArray("the old raster"));
            EXPECT_EQ(s.tree.read("new.tfw"), QByteArray("the old world file"));
            EXPECT_EQ(FilesIn(s.tree.path()), (QStringList{"new.tfw", "new.tif", "scan.tif"})) << "no half file";
            EXPECT_EQ(s.destination, nullptr);
            continue;
        }
        // The same failure does not end this run, because the whole image is still in memory and
        // can be written again.
        ASSERT_EQ(result.Status, TNewRasterStatus::Saved);
        ASSERT_TRUE(s.destination && s.destination->Image0);
        const QString whole = s.tree.file("whole.tif");
        ASSERT_EQ(SaveImageFile(*s.destination->Image0, whole, s.destination->fileinfo), 0);
        EXPECT_TRUE(s.tree.read("whole.tif") == s.tree.read("new.tif")) << "not the converter's file";
        EXPECT_NE(s.tree.read("new.tfw"), QByteArray("the old world file"));
    }
    // The hook belongs to the writer class and not to one writer, so it would go on failing
    // flushes in later tests if it stayed. It also refers to runThread, which ends with this test.
    TTiffBandWriter::SetDataSyncHook({});
    policy.TakeErrors();
}

TEST(NewRasterRunTest, OutOfMemoryEndsWithTheMessage)
{
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    Scene s(20, 20, 8);
    s.output = s.tree.file("new.tif");
    const TImageAllocator saved = ImageAllocator();
    // A null bitmap is how an allocation that found no memory looks to the run. The scene's own
    // image was made before the swap.
    ImageAllocator() = [](int, int, int) { return Bitmap(); };
    const TNewRasterResult r = s.Make();
    // Put back before the checks, so that no failing check can leave later tests without memory
    // for images.
    ImageAllocator() = saved;
    EXPECT_EQ(r.Status, TNewRasterStatus::Failed);
    EXPECT_EQ(r.Message, QStringLiteral("Zabrakło pamięci"));
    EXPECT_TRUE(policy.TakeErrors().isEmpty());
    // The resources are given up once and not again for every step on the way out.
    EXPECT_EQ(s.services.log.filter("unload all").size(), 1);
    EXPECT_FALSE(QFile::exists(s.tree.file("new.tif")));
}

// New images whose every byte holds `fill`, so that a pixel the run leaves unwritten shows.
struct FilledAllocation {
    // Initialised before the constructor's body runs, so it holds the previous allocator, which
    // the destructor puts back on every way out of the scope.
    const TImageAllocator saved = ImageAllocator();
    explicit FilledAllocation(uint8_t fill)
    {
        ImageAllocator() = [fill](int w, int h, int bits) {
            Bitmap b(w, h, bits);
            // A null bitmap has no rows to fill. For the others the last row has the lowest
            // address, so the fill covers the whole buffer.
            if (!b.IsNull())
                std::memset(b.Row(h - 1), fill, size_t(b.Pitch()) * size_t(h));
            return b;
        };
    }
    ~FilledAllocation() { ImageAllocator() = saved; }
};

// Reads the values pixel by pixel, so padding and row order play no part and the same comparison
// works at every depth.
std::vector<uint32_t> PixelValues(const Bitmap& b)
{
    std::vector<uint32_t> v;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            v.push_back(b.Pixel(x, y));
    return v;
}

// The run writes every pixel of the new image, whatever its memory held before, on the strip and block paths
// at the depths it serves; what it saves is that image. A failed save and a cancel let it go, once (the
// sanitizer build reports a leak or a second free).
TEST(NewRasterRunTest, TheNewImageIsWrittenWholeAndLetGoOnEveryEnding)
{
    struct Case {
        const char* name;
        int w, h, bits;
        double rotation;
        bool hausbrandt; // with a small turn: the block path
    };
    const Case cases[] = {
        {"1-bit strips", 301, 203, 1, 0.1, false},
        {"4-bit strips", 97, 61, 4, 0.1, false},
        {"8-bit blocks", 1000, 1000, 8, 0.02, true},
        {"24-bit strips", 203, 101, 24, 0.1, false},
    };
    enum class Ending { Nul, File, FailedSave, Cancel };
    for (const Case& c : cases)
        for (const Ending ending : {Ending::Nul, Ending::File, Ending::FailedSave, Ending::Cancel}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", ending " << int(ending));
            std::vector<uint32_t> first;
            // Two runs that differ only in what the memory held before. One fill might happen to
            // equal the right colour of a pixel left unwritten, but it cannot do so with both 0x00
            // and 0xFF.
            for (const uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
                FilledAllocation allocation(fill);
                ui::BatchPolicy batch;
                ui::ScriptedPolicy scripted; // the cancel button needs a person's window
                // Both policies are made, but only one is put in force. The cast gives the two
                // branches their common base type.
                ui::ScopedDialogPolicy use(ending == Ending::Cancel ? static_cast<ui::DialogPolicy&>(scripted) : batch);
                Scene s(c.w, c.h, c.bits, QStringLiteral("scan.tif"), c.rotation);
                Bitmap& source = *s.source->Image0;
                if (c.bits == 1)
                    DrawDarkCorneredScan(source);
                else if (c.bits != 24)
                    for (int y = 0; y < c.h; ++y)
                        for (int x = 0; x < c.w; ++x)
                            source.SetPixel(x, y, uint32_t(x * 7 + y * 13) % (1u << c.bits));
                s.run.UseHausbrandt = c.hausbrandt;
                s.output = ending == Ending::Nul          ? QStringLiteral("#nul")
                           : ending == Ending::FailedSave ? s.tree.file("new.xyz") // no writer for this name
                                                          : s.tree.file("new.tif");
                TNewRasterStatus expected = ending == Ending::FailedSave ? TNewRasterStatus::Failed : TNewRasterStatus::Saved;
                if (ending == Ending::Cancel) {
                    s.run.BatchMode = false;
                    // Overrides the setting taken from the case above, so this block has to stay
                    // after it.
                    s.run.UseHausbrandt = true; // slow enough for the click to come first
                    s.run.EnableFastC = false;
                    ui::ScriptedPolicy::Answer cancel;
                    cancel.act = [](QDialog* d) {
                        for (QPushButton* b : d->findChildren<QPushButton*>())
                            b->click();
                    };
                    scripted.Queue(cancel);
                    expected = TNewRasterStatus::Cancelled;
                }
                ASSERT_EQ(s.Make().Status, expected);
                if (expected != TNewRasterStatus::Saved) {
                    EXPECT_EQ(s.destination, nullptr);
                    // A failed or cancelled run has no image to compare; its pass is there for the
                    // release of the memory.
                    continue;
                }
                ASSERT_TRUE(s.destination && s.destination->Image0);
                const std::vector<uint32_t> pixels = PixelValues(*s.destination->Image0);
                // The pass with fill 0x00 stores its pixels and the pass with 0xFF is compared
                // with them.
                if (first.empty())
                    first = pixels;
                else
                    EXPECT_TRUE(pixels == first) << "pixels left as the memory held them";
                if (ending == Ending::File) {
                    Bitmap saved;
                    TIMG_FILE_INFO info;
                    ASSERT_EQ(LoadImageFile(saved, s.tree.file("new.tif"), info), 0);
                    // Compares the file as read back with the image in memory, so a fault in the
                    // saving alone would show too.
                    EXPECT_TRUE(PixelValues(saved) == pixels) << "the file holds the destination's image";
                }
            }
        }
}

} // namespace

namespace {

TEST(NewRasterRunTest, HelmertWithTheOptimalRotationMovesTheSource)
{
    ui::ScriptedPolicy policy;
    ui::ScopedDialogPolicy use(policy);
    Scene s(40, 30, 8);
    // Keeps the right placement, against which both the refused and the accepted move are checked.
    const TRas before = Placed(s.source->x, s.source->y, s.source->dimx, s.source->dimy, s.source->Rotation, 40, 30);
    s.run.BatchMode = false;
    // The rotation asked for is the one the source already has, so moving the raster is enough and
    // no pixel has to be resampled.
    s.run.Rotation = s.source->Rotation;
    s.services.answers = {ui::mrNo};
    EXPECT_EQ(MoveSourceRaster(s.run, s.services), TNewRasterStatus::Cancelled);
    EXPECT_EQ(s.source->x, before.x);
    // After a No the drawing has not been touched at all: not even a detach is logged.
    EXPECT_TRUE(s.services.log.isEmpty());

    // The run's corner images were taken in the scene's constructor, before this shift, so they
    // still describe the right place.
    s.source->x += 12.5; // the drawing's placement is off; the fit's corner images tell the right one
    s.services.answers = {ui::mrYes};
    EXPECT_EQ(MoveSourceRaster(s.run, s.services), TNewRasterStatus::Saved);
    EXPECT_NEAR(s.source->x, before.x, 1e-6);
    EXPECT_NEAR(s.source->y, before.y, 1e-6);
    EXPECT_NEAR(s.source->dimx, before.dimx, 1e-9);
    EXPECT_NEAR(s.source->dimy, before.dimy, 1e-9);
    EXPECT_EQ(s.source->Rotation, before.Rotation);
    const QString path = s.source->FilePath;
    // The raster leaves the drawing before it is attached at its new place, and the report comes
    // last, when the move is complete.
    EXPECT_EQ(s.services.log, (QStringList{"detach " + path, "attach " + path, QStringLiteral("report")}));
    ASSERT_EQ(s.services.asked.size(), 2);
    EXPECT_TRUE(s.services.asked[1].startsWith(QStringLiteral("Operacja ta nie spowoduje utworzenia nowego rastra")));
    // No progress window opens, since nothing is resampled; the question itself goes through the
    // services and not through the policy.
    EXPECT_TRUE(policy.ShownDialogs().isEmpty());
    EXPECT_EQ(s.destination, nullptr);
}

} // namespace
