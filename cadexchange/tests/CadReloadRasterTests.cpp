// Replacing a raster's file: nothing lost, no unrelated file touched, and the CAD shown the new file.
#include "cadexchange/CadReloadRaster.h"

#include "cadlink/CadLink.h"
#include "core/VTimgcvt.h"
#include "platform/ui/DialogService.h"
#include "testdata/fakecad/FakeCad.h"
#include "testdata/support/WriteFailure.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test starts with a raster whose file is maps/plan.tif and hands ReplaceRasterFile or
// CadReloadRaster a new file, or an empty path to have the raster's bitmap written. Dialog answers
// are queued in advance, and the tests then compare file contents, the folder listing and the
// number of questions asked.
class ReplaceRaster : public ::testing::Test {
protected:
    testsupport::TempTree tree;
    ui::ScriptedPolicy dialogs;
    // Holds a reference to the dialogs member, so it must be declared after it: members are built
    // in this order and destroyed in reverse.
    ui::ScopedDialogPolicy policy{dialogs};
    TRas ras;

    // The content is plain text and not a real image, which lets the tests tell by bytes which
    // file ended up under a name.
    void SetUp() override { ras.FilePath = tree.write(QStringLiteral("maps/plan.tif"), "old tiff"); }
    void TearDown() override
    {
        SetCadBackend(nullptr);
        ResetCadLinkState();
    }
    QString NewFile(const char* name, const QByteArray& bytes) { return tree.write(QStringLiteral("maps/") + QString::fromLatin1(name), bytes); }
    QByteArray Read(const char* name) { return tree.read(QStringLiteral("maps/") + QString::fromLatin1(name)); }
    // Hidden files are included so that a leftover temporary file with a leading dot would also be
    // seen. Sorting by name keeps the comparisons stable.
    QStringList Files() { return QDir(tree.file(QStringLiteral("maps"))).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Counts just the dialogs that say a file cannot be replaced; the dialog asking for a new name
    // is not counted.
    int Questions() const
    {
        int n = 0;
        for (const auto& s : dialogs.ShownDialogs())
            n += s.text.contains(QStringLiteral("Nie mogę zastąpić"));
        return n;
    }
};

// The folder ends up with plan.tif alone, so the new file is moved into place and not copied.
// Replacing the raster's own file needs no question.
TEST_F(ReplaceRaster, SameExtensionReplacesTheOwnFile)
{
    const QString made = NewFile("20261215.tif", "new tiff");
    EXPECT_EQ(ReplaceRasterFile(ras, made, false, false), reload::Written);
    EXPECT_EQ(Read("plan.tif"), "new tiff");
    EXPECT_EQ(Files(), QStringList{QStringLiteral("plan.tif")});
    EXPECT_EQ(Questions(), 0);
}

// The base name comes from the raster and the extension from the new file, so plan.tif becomes
// plan.png. The old plan.tif has to go, as the record no longer points to it.
TEST_F(ReplaceRaster, AnotherExtensionDeletesOnlyTheRastersOwnFile)
{
    const QString made = NewFile("20261215.png", "png bytes");
    ASSERT_EQ(ReplaceRasterFile(ras, made, false, false), reload::Written);
    EXPECT_EQ(ras.FilePath, tree.file(QStringLiteral("maps/plan.png")));
    EXPECT_EQ(Read("plan.png"), "png bytes");
    EXPECT_EQ(Files(), QStringList{QStringLiteral("plan.png")});
    EXPECT_EQ(ras.fileinfo.Compression, -1);
}

// plan.png beside plan.tif belongs to nobody here: the user is asked, and whatever the answer it stays.
TEST_F(ReplaceRaster, AnUnrelatedFileOfTheTargetNameIsNeverReplacedUnasked)
{
    const QString unrelated = NewFile("plan.png", "someone's png");
    struct Case {
        const char* name;
        // Button and typed text for each dialog, in the order the dialogs appear.
        std::vector<std::pair<int, QString>> answers;
        int result;
        // Name of the file expected to be written, or null when the answer means nothing is
        // written.
        const char* writtenAs;
    };
    const Case cases[] = {
        {"No", {{ui::mrNo, {}}}, reload::NotWritten, nullptr},
        {"Abort", {{ui::mrAbort, {}}}, reload::Aborted, nullptr},
        {"Yes and a new name", {{ui::mrYes, {}}, {ui::mrOk, QStringLiteral("plan2")}}, reload::Written, "plan2.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass needs its starting state again: the new file is used up or deleted by the
        // call, and the record's path may have changed.
        ras.FilePath = tree.write(QStringLiteral("maps/plan.tif"), "old tiff");
        const QString made = NewFile("20261215.png", "png bytes");
        for (const auto& [result, value] : c.answers)
            dialogs.Queue(result, value);
        EXPECT_EQ(ReplaceRasterFile(ras, made, false, true), c.result);
        EXPECT_EQ(Read("plan.png"), "someone's png");
        EXPECT_FALSE(QFileInfo::exists(made)); // used or deleted, never left behind
        if (c.writtenAs) {
            EXPECT_EQ(Read(c.writtenAs), "png bytes");
            EXPECT_EQ(QFileInfo(ras.FilePath).fileName(), QString::fromLatin1(c.writtenAs));
            // A new name given in answer to the question still counts as a replacement, so the
            // former plan.tif is removed, unlike in the save-as-new test below.
            EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("maps/plan.tif"))));
        } else {
            EXPECT_EQ(Read("plan.tif"), "old tiff");
            EXPECT_EQ(QFileInfo(ras.FilePath).fileName(), QStringLiteral("plan.tif"));
        }
    }
    // One question per case. The third case shows a second dialog for the name, which this count
    // leaves out.
    EXPECT_EQ(Questions(), 3);
    // The length of the text "someone's png", the same as at the start.
    EXPECT_EQ(QFileInfo(unrelated).size(), 13);
}

// A rename would replace a file without write permission, also for root: it is treated as one that
// cannot be replaced.
TEST_F(ReplaceRaster, ReadOnlyFileLeadsToTheQuestion)
{
    ASSERT_EQ(::chmod(QFile::encodeName(ras.FilePath).constData(), 0444), 0);
    EXPECT_TRUE(IsReadOnlyFile(ras.FilePath));
    const QString made = NewFile("20261215.tif", "new tiff");
    dialogs.Queue(ui::mrNo);
    EXPECT_EQ(ReplaceRasterFile(ras, made, false, false), reload::NotWritten);
    EXPECT_EQ(Read("plan.tif"), "old tiff");
    EXPECT_EQ(Questions(), 1);
    // The new file is gone too: after a No it is deleted and not left in the folder.
    EXPECT_EQ(Files(), QStringList{QStringLiteral("plan.tif")});
}

TEST_F(ReplaceRaster, SaveAsNewKeepsTheFormerFile)
{
    // With an empty source path the file is written from this bitmap, so it must be set before the
    // call.
    ras.Image0 = std::make_unique<Bitmap>(8, 8, 1);
    dialogs.Queue(ui::mrOk, QStringLiteral("plan_"));
    EXPECT_EQ(ReplaceRasterFile(ras, QString(), true, false), reload::Written);
    EXPECT_EQ(Read("plan.tif"), "old tiff");
    EXPECT_EQ(QFileInfo(ras.FilePath).fileName(), QStringLiteral("plan_.tif"));
    // Loading the file back proves that a readable image was written; 0 means success.
    Bitmap back;
    EXPECT_EQ(LoadBitmapFile(back, ras.FilePath), 0);
    // Cancelling the name writes nothing.
    ras.FilePath = tree.file(QStringLiteral("maps/plan.tif"));
    // No answer is queued for this call, which stands for the cancelled name. The record was
    // pointed back at plan.tif first, and the listing shows that no third file appeared.
    EXPECT_EQ(ReplaceRasterFile(ras, QString(), true, false), reload::NotWritten);
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("plan.tif"), QStringLiteral("plan_.tif")}));
}

// The failure must leave neither a damaged plan.tif nor a partly written file beside it.
TEST_F(ReplaceRaster, FailedWriteKeepsTheOriginal)
{
    Bitmap big(2000, 2000, 8);
    ras.Image0 = std::make_unique<Bitmap>(std::move(big));
    {
        // Writes fail while this guard lives. The inner block ends it before the checks below.
        WriteFailureGuard failing;
        EXPECT_EQ(ReplaceRasterFile(ras, QString(), false, false), reload::WriteFailed);
    }
    EXPECT_EQ(Read("plan.tif"), "old tiff");
    EXPECT_EQ(Files(), QStringList{QStringLiteral("plan.tif")});
}

// The replace step moves only a plain file of ours onto a raster: a link (to the person's file elsewhere or
// to one beside), another user's file or a file with a second name is refused and left as it was.
TEST_F(ReplaceRaster, ASourceThatIsNotAPlainFileOfOursIsRefused)
{
    const QString person = tree.write(QStringLiteral("person/own.tif"), "the person's own file");
    const QString beside = NewFile("beside.tif", "beside");
    // Makes a symbolic link in the maps folder. It uses EXPECT because the fatal ASSERT form
    // returns without a value and would not compile in a lambda that returns a path.
    const auto link = [&](const char* name, const QString& to) {
        const QString path = tree.file(QStringLiteral("maps/") + QString::fromLatin1(name));
        EXPECT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path).constData()), 0);
        return path;
    };
    struct Case {
        const char* what;
        // Called inside the loop, so each source is created just before its own case.
        std::function<QString()> make;
    };
    const std::vector<Case> cases = {
        {"a link to the person's file", [&] { return link("20261215.tif", person); }},
        {"a link with another extension", [&] { return link("20261216.png", person); }},
        {"a link to a file beside", [&] { return link("20261217.tif", beside); }},
        {"a second name of a file", [&] {
             const QString path = tree.file(QStringLiteral("maps/20261218.tif"));
             EXPECT_EQ(::link(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()), 0);
             return path;
         }},
        {"another user's file", [&] {
             const QString path = NewFile("20261219.tif", "theirs");
             // Changing the owner needs root. For other users the call is skipped or fails, and
             // the empty path tells the loop to pass over this case.
             return ::geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0 ? path : QString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = c.make();
        if (source.isEmpty())
            continue; // another user's file needs root
        EXPECT_EQ(ReplaceRasterFile(ras, source, false, false), reload::WriteFailed);
        EXPECT_EQ(ras.FilePath, tree.file(QStringLiteral("maps/plan.tif")));
        EXPECT_EQ(Read("plan.tif"), "old tiff");
        // Renaming a link moves the link itself, so plan.tif would have turned into a link if the
        // source had been accepted.
        EXPECT_FALSE(QFileInfo(ras.FilePath).isSymLink());
        // The case with the png link would have produced this name.
        EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("maps/plan.png"))));
        EXPECT_EQ(tree.read(QStringLiteral("person/own.tif")), "the person's own file");
        EXPECT_EQ(Read("beside.tif"), "beside");
        // exists() follows a link to its target, so the link itself is asked for as well.
        EXPECT_TRUE(QFileInfo(source).exists() || QFileInfo(source).isSymLink()) << "the source is left";
    }
}

TEST_F(ReplaceRaster, TheCadShowsTheNewFile)
{
    FakeCad& fake = FakeCad::InstallConnected(cadAcad);
    FakeCad::Raster drawn;
    drawn.FilePath = ras.FilePath;
    // The handle ties the record to the raster in the drawing, which lets the reload find it
    // although the file name changes from plan.tif to plan.bmp.
    ras.AcHandle = fake.AddRaster(drawn);
    const QString made = NewFile("20261215.bmp", "bmp bytes");
    EXPECT_EQ(CadReloadRaster(&ras, made, false, false), reload::Written);
    EXPECT_EQ(fake.Reloads, 1);
    EXPECT_EQ(fake.Rasters.front().FilePath, tree.file(QStringLiteral("maps/plan.bmp")));
    // Not written: the CAD is left alone.
    dialogs.Queue(ui::mrNo);
    ::chmod(QFile::encodeName(ras.FilePath).constData(), 0444);
    // The source has the same extension, so the target is the raster's own file, now read-only.
    // That leads to the question, the queued No answers it, and the reload count stays at 1.
    EXPECT_EQ(CadReloadRaster(&ras, NewFile("x.bmp", "x"), false, false), reload::NotWritten);
    EXPECT_EQ(fake.Reloads, 1);
}

} // namespace
