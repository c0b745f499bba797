// The order of the converter's readers and writers and the codes it answers, with scripted stages.
#include "core/ImageFallbacks.h"
#include "core/ImageStages.h"
#include "core/VTimgcvt.h"
#include "core/VTimgcvtHooks.h"
#include "platform/os/TempFolder.h"

#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <thread>

namespace {

using Calls = std::vector<std::string>;

// Every stage answers its failure code unless a code was queued for it; a stage answering 0 writes its
// name into the file it was given, a reader gives a 2 x 2 bitmap.
struct Script {
    Calls calls;
    // Grows together with calls: unless one of them is cleared alone, files[i] is the path given
    // to the stage calls[i].
    std::vector<QString> files;
    // Answers still to give, by stage, taken from the front: {12, 0} makes a stage fail on its
    // first call and succeed on its second. Once the queue is empty the stage fails again.
    std::map<std::string, std::deque<int>> codes;
    int lastQuality = -1;
    int lastCompression = -99;
    int Next(const std::string& stage, int failure, const QString& file)
    {
        calls.push_back(stage);
        files.push_back(file);
        // operator[] makes an empty queue for a stage nobody scripted, which then fails below.
        auto& q = codes[stage];
        if (q.empty())
            return failure;
        const int c = q.front();
        q.pop_front();
        return c;
    }
};

// Hands the code through, so a stage can return the call directly. The stage's name in the file
// later tells which writer's output reached the target.
int WriteMark(int code, const QString& file, const std::string& stage)
{
    if (code == 0) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(stage.c_str());
    } else {
        QFile f(file); // a failing writer may leave a partial file
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("partial");
    }
    return code;
}

// A failing reader leaves the bitmap alone, so what a failed load does to the caller's bitmap is
// the cascade's own doing.
int ReadMark(int code, Bitmap& out)
{
    if (code == 0)
        out = Bitmap(2, 2, 8);
    return code;
}

// The failure codes differ by stage (12 BMP, 32 JPEG, 72 TIFF, 82 FreeImage), so the number a
// cascade answers tells whose code it kept. The script is held by reference: it must outlive the
// stages.
struct FakeStages : ImageStages {
    Script& s;
    explicit FakeStages(Script& script) : s(script) {}
    int ReadBmp(Bitmap& o, const QString& f, TIMG_FILE_INFO&) override { return ReadMark(s.Next("ReadBmp", 12, f), o); }
    int ReadJpeg(Bitmap& o, const QString& f, TIMG_FILE_INFO&) override { return ReadMark(s.Next("ReadJpeg", 32, f), o); }
    int ReadFreeImage(Bitmap& o, const QString& f, TIMG_FILE_INFO&) override
    {
        return ReadMark(s.Next("ReadFreeImage", 82, f), o);
    }
    int WriteBmp(const Bitmap&, const QString& f, const TIMG_FILE_INFO&) override
    {
        return WriteMark(s.Next("WriteBmp", 12, f), f, "WriteBmp");
    }
    int WriteJpeg(const Bitmap&, const QString& f, int quality) override
    {
        s.lastQuality = quality;
        return WriteMark(s.Next("WriteJpeg", 32, f), f, "WriteJpeg");
    }
    int WriteFreeImage(const Bitmap&, const QString& f, const QString&, const TIMG_FILE_INFO& info) override
    {
        s.lastCompression = info.Compression;
        return WriteMark(s.Next("WriteFreeImage", 82, f), f, "WriteFreeImage");
    }
    int WriteTiff(const Bitmap&, const QString& f, const TIMG_FILE_INFO&) override
    {
        return WriteMark(s.Next("WriteTiff", 72, f), f, "WriteTiff");
    }
};

struct FakeFallbacks : ImageFallbacks {
    Script& s;
    explicit FakeFallbacks(Script& script) : s(script) {}
    int LoadViaWia(Bitmap& o, const QString& f, TIMG_FILE_INFO&) override { return ReadMark(s.Next("LoadViaWia", 46, f), o); }
    int LoadViaPicture(Bitmap& o, const QString& f, TIMG_FILE_INFO&) override
    {
        return ReadMark(s.Next("LoadViaPicture", 46, f), o);
    }
    int ConvertCitToBmp(Bitmap& o, const QString& f) override { return ReadMark(s.Next("ConvertCitToBmp", 80, f), o); }
    int ConvertImageWia(const QString& src, const QString& dst, TIMG_FILE_INFO&, TIMG_FILE_INFO&) override
    {
        // One conversion records two entries: the first shows the source's extension and its
        // answer is dropped, the second carries the target and decides the result. Codes are
        // therefore queued under the plain name.
        s.Next("ConvertImageWia:" + QFileInfo(src).suffix().toStdString(), 41, src);
        return WriteMark(s.Next("ConvertImageWia", 41, dst), dst, "ConvertImageWia");
    }
};

// The script is declared before the two fakes that refer to it, so it is built first and destroyed
// last. The settings are global: they are copied when the fixture is built and put back in
// TearDown, so a test may change them freely.
struct Fixture : ::testing::Test {
    testsupport::TempTree tree;
    Script script;
    FakeStages stages{script};
    FakeFallbacks fallbacks{script};
    TImageConverterSettings saved = ImageConverterSettings;
    void SetUp() override
    {
        SetImageStages(&stages);
        SetImageFallbacks(&fallbacks);
    }
    void TearDown() override
    {
        // The hooks hold pointers to members of this fixture, so they are taken back before it is
        // destroyed.
        SetImageStages(nullptr);
        SetImageFallbacks(nullptr);
        ImageConverterSettings = saved;
    }
    QString Existing(const QString& name) { return tree.write(name, "old"); }
    // Hidden files count too, so a leftover temporary file whose name starts with a dot is seen.
    QStringList FolderEntries() { return QDir(tree.path()).entryList(QDir::Files | QDir::Hidden); }
};

using LoadCascade = Fixture;

// Each case runs twice: first no reader succeeds and the full order shows, then the second reader
// answers 0 and the order must end there.
TEST_F(LoadCascade, ReadersRunInOrderUntilOneSucceeds)
{
    struct Case {
        const char* file;
        Calls order;
    } cases[] = {
        {"a.bmp", {"ReadBmp", "ReadFreeImage", "LoadViaPicture", "LoadViaWia"}},
        {"a.JPEG", {"ReadJpeg", "ReadFreeImage", "LoadViaPicture", "LoadViaWia"}},
        {"a.cit", {"ConvertCitToBmp", "ReadFreeImage", "LoadViaPicture", "LoadViaWia"}},
        {"a.tif", {"LoadViaWia", "ReadFreeImage", "LoadViaPicture"}},
        {"a.png", {"ReadFreeImage", "LoadViaPicture", "LoadViaWia"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = Existing(c.file);
        // 5 x 5 against the 2 x 2 of a successful reader: the width tells whether the bitmap was
        // replaced.
        Bitmap bmp(5, 5, 24);
        TIMG_FILE_INFO info{300, 300, 5, 50};
        script.calls.clear();
        // Every order in the table ends with one of these two, and both fail with 46.
        const int last = c.order.back() == "LoadViaWia" || c.order.back() == "LoadViaPicture" ? 46 : 0;
        EXPECT_EQ(LoadImageFile(bmp, file, info), last);
        EXPECT_EQ(script.calls, c.order);
        EXPECT_EQ(bmp.Width(), 5) << "a failed load keeps the caller's bitmap";
        // Values left from before the load are wiped once the readers have been tried, even when
        // all of them fail; a missing file leaves them alone.
        EXPECT_EQ(info, (TIMG_FILE_INFO{-1, -1, -1, -1}));

        // The second reader succeeds: the cascade stops there.
        script.calls.clear();
        script.codes[c.order[1]] = {0};
        EXPECT_EQ(LoadImageFile(bmp, file, info), 0);
        EXPECT_EQ(script.calls, Calls(c.order.begin(), c.order.begin() + 2));
        EXPECT_EQ(bmp.Width(), 2);
        // The fake readers report no resolution, so the screen's is filled in.
        EXPECT_EQ(info.Xdpi, ScreenLogicalDpi());
        script.codes.clear();
    }
}

TEST_F(LoadCascade, MissingFileAndTemporaryCopy)
{
    Bitmap bmp(5, 5, 8);
    TIMG_FILE_INFO info{300, 300, 5, 50};
    // A missing file is answered with 2 before a reader is asked, and info stays as it was.
    EXPECT_EQ(LoadImageFile(bmp, tree.file("none.bmp"), info), 2);
    EXPECT_TRUE(script.calls.empty());
    EXPECT_EQ(info, (TIMG_FILE_INFO{300, 300, 5, 50}));

    ImageConverterSettings.LoadViaTempCopy = true;
    const QString file = Existing("copy.png");
    script.codes["ReadFreeImage"] = {0};
    EXPECT_EQ(LoadImageFile(bmp, file, info), 0);
    ASSERT_EQ(script.files.size(), 1u);
    // The reader gets the path of the copy, which keeps the extension of the file.
    EXPECT_NE(script.files[0], file);
    EXPECT_TRUE(script.files[0].endsWith(".png"));
    EXPECT_FALSE(QFileInfo::exists(script.files[0])) << "the copy is deleted";
}

// The private temporary folder's name taken by another user or a link: the copy is made in the folder
// that stands in for it, read and deleted; nothing is written where the taken name leads.
TEST_F(LoadCascade, ATakenTemporaryFolderNameStopsNoTemporaryCopy)
{
    ImageConverterSettings.LoadViaTempCopy = true;
    const QString file = Existing("copy.png");
    for (const testsupport::TakenBy how : {testsupport::TakenBy::AnotherUser, testsupport::TakenBy::Link}) {
        SCOPED_TRACE(how == testsupport::TakenBy::Link ? "a link" : "another user's folder");
        const testsupport::TempTree temp;
        const QString leadsTo = testsupport::TakePrivateTempName(how);
        // An empty answer means the name could not be taken in this environment. The round is then
        // skipped, which as root counts as a failure.
        if (leadsTo.isEmpty()) {
            EXPECT_NE(::geteuid(), 0u) << "only giving a folder to another user may be out of reach, without root";
            continue;
        }
        // Assigned in place, since the fakes refer to this very object; the file list starts empty
        // again, so the count below is of this round.
        script = Script{};
        script.codes["ReadFreeImage"] = {0};
        Bitmap bmp(5, 5, 8);
        TIMG_FILE_INFO info{};
        EXPECT_EQ(LoadImageFile(bmp, file, info), 0);
        ASSERT_EQ(script.files.size(), 1u);
        EXPECT_TRUE(script.files[0].startsWith(os::PrivateTempDir())) << script.files[0].toStdString();
        EXPECT_TRUE(script.files[0].endsWith(".png"));
        EXPECT_FALSE(QFileInfo::exists(script.files[0])) << "the copy is deleted";
        EXPECT_TRUE(QDir(leadsTo).isEmpty());
    }
}

using SaveCascade = Fixture;

// The code of the last failing stage is answered; the fallback's temporary file being written does
// not turn it into 0. For a.bmp with 8 bits WriteBmp fails with 12, FreeImage with 82, WriteBmp
// then succeeds for the temporary file, and 82 stays.
TEST_F(SaveCascade, AllStagesFailingLeaveTheOldFileAndAnswerTheLastCode)
{
    using Codes = std::map<std::string, std::deque<int>>;
    struct Case {
        const char* file;
        int bits;
        int compression;
        bool safeMode;
        Codes codes; // what the stages answer beyond their failure codes
        Calls order;
        int result;
    } cases[] = {
        // The fallback's temporary BMP is written, nothing converts it.
        {"a.bmp", 8, -1, false, {{"WriteBmp", {12, 0}}}, {"WriteBmp", "WriteFreeImage", "WriteBmp"}, 82},
        {"a.jpg", 24, -1, false, {{"WriteBmp", {0}}}, {"WriteJpeg", "WriteFreeImage", "WriteBmp"}, 82},
        {"a.tif", 24, 1, false, {{"WriteBmp", {0}}}, {"WriteFreeImage", "WriteTiff", "WriteBmp", "WriteTiff"}, 72},
        // No FreeImage flag for code 3: FreeImage is not asked.
        {"a.tif", 1, 3, false, {{"WriteBmp", {0}}}, {"WriteBmp", "WriteTiff"}, 72},
        // Safe mode keeps 24-bit away from the BMP writer; the fallback's file is a TIFF.
        {"a.bmp", 24, -1, true, {{"WriteTiff", {0}}}, {"WriteFreeImage", "WriteTiff"}, 82},
        {"a.png", 32, -1, false, {{"WriteBmp", {0}}}, {"WriteFreeImage", "WriteBmp"}, 82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.bits));
        ImageConverterSettings.SafeMode = c.safeMode;
        const QString file = Existing(c.file);
        script.calls.clear();
        // Replaces the whole map, so codes an earlier case did not use up are gone.
        script.codes = c.codes;
        EXPECT_EQ(SaveImageFile(Bitmap(2, 2, c.bits), file, {300, 300, c.compression, -1}), c.result);
        EXPECT_EQ(script.calls, c.order);
        EXPECT_EQ(tree.read(c.file), "old");
        EXPECT_EQ(FolderEntries(), QStringList{c.file}) << "nothing a failed stage wrote stays";
        EXPECT_TRUE(QDir(os::PrivateTempDir()).entryList(QDir::Files).isEmpty()) << "the fallback's file is deleted";
        QFile::remove(file);
    }
}

TEST_F(SaveCascade, SuccessfulStageReplacesTheTarget)
{
    const QString file = Existing("a.tif");
    script.codes["WriteFreeImage"] = {82};
    script.codes["WriteTiff"] = {0};
    EXPECT_EQ(SaveImageFile(Bitmap(2, 2, 24), file, {300, 300, 1, -1}), 0);
    EXPECT_EQ(tree.read("a.tif"), "WriteTiff");
    EXPECT_EQ(FolderEntries(), QStringList{"a.tif"});
    // The stage wrote a temporary file beside the target with the target's extension.
    EXPECT_EQ(QFileInfo(script.files.back()).absolutePath(), QFileInfo(file).absolutePath());
    EXPECT_TRUE(script.files.back().endsWith(".tif"));
}

TEST_F(SaveCascade, DefaultsReachTheWriters)
{
    const QString tif = tree.file("d.tif"), jpg = tree.file("d.jpg");
    script.codes["WriteFreeImage"] = {0, 0, 0};
    // With no compression given (-1 or 0) the depth decides: 1 bit gets 5, 24 bits get 1. A code
    // that is given, such as 9, goes through as it is.
    SaveImageFile(Bitmap(2, 2, 1), tif, {0, 0, -1, -1});
    EXPECT_EQ(script.lastCompression, 5);
    SaveImageFile(Bitmap(2, 2, 24), tif, {0, 0, 0, -1});
    EXPECT_EQ(script.lastCompression, 1);
    SaveImageFile(Bitmap(2, 2, 24), tif, {0, 0, 9, -1});
    EXPECT_EQ(script.lastCompression, 9);
    script.codes["WriteJpeg"] = {0, 0, 0};
    // Quality 0 counts as not given and becomes 40; 75 passes, 250 is bounded to 100.
    SaveImageFile(Bitmap(2, 2, 24), jpg, {0, 0, -1, 0});
    EXPECT_EQ(script.lastQuality, 40);
    SaveImageFile(Bitmap(2, 2, 24), jpg, {0, 0, -1, 75});
    EXPECT_EQ(script.lastQuality, 75);
    SaveImageFile(Bitmap(2, 2, 24), jpg, {0, 0, -1, 250});
    EXPECT_EQ(script.lastQuality, 100);
}

TEST_F(SaveCascade, SystemConverterConvertsTheFallbackFile)
{
    ImageConverterSettings.WinXPmode = true;
    const QString file = Existing("w.gif");
    script.codes["WriteBmp"] = {0};
    script.codes["ConvertImageWia"] = {0};
    EXPECT_EQ(SaveImageFile(Bitmap(2, 2, 24), file, {}), 0);
    // The second call wrote the temporary BMP, so files[1] is its path; the last two entries are
    // one conversion.
    EXPECT_EQ(script.calls, (Calls{"WriteFreeImage", "WriteBmp", "ConvertImageWia:bmp", "ConvertImageWia"}));
    EXPECT_EQ(tree.read("w.gif"), "ConvertImageWia");
    EXPECT_FALSE(QFileInfo::exists(script.files[1])) << "the temporary BMP is deleted";
}

// No code is queued, so FreeImage and then the temporary BMP fail. The answer is 99, neither
// FreeImage's 82 nor the BMP writer's 12.
TEST_F(SaveCascade, FallbackTemporaryFileFailureAnswers99)
{
    const QString file = Existing("f.png");
    EXPECT_EQ(SaveImageFile(Bitmap(2, 2, 8), file, {}), 99);
    EXPECT_EQ(tree.read("f.png"), "old");
}

TEST_F(SaveCascade, PleaseWaitOnlyOnTheMainThread)
{
    int shown = 0, hidden = 0;
    // The handlers capture locals by reference, so they must be removed before the test ends;
    // TearDown does not do it.
    SetSmallMessageHandlers([&](const QString& text) {
        EXPECT_EQ(text, QStringLiteral("Proszę czekać, trwa konwersja obrazu..."));
        ++shown;
    }, [&] { ++hidden; });
    SetImageStages(nullptr); // the real stages show the panel
    const QString file = tree.file("p.tif");
    EXPECT_EQ(SaveImageFile(Bitmap(4, 4, 1), file, {}), 0);
    EXPECT_GT(shown, 0);
    EXPECT_EQ(shown, hidden);
    shown = hidden = 0;
    int result = -1;
    // The load runs off the main thread and must not show the panel. The join comes before result
    // and shown are read, so they need no lock.
    std::thread worker([&] {
        Bitmap b;
        TIMG_FILE_INFO info;
        result = LoadImageFile(b, file, info);
    });
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shown, 0);
    SetSmallMessageHandlers(nullptr, nullptr);
}

} // namespace
