// A TIFF read ahead of its load: taken by the load of the same file unchanged, never in place of a file
// that changed, nothing said twice, never held beside the load's own decode, and nothing on one CPU.
#include "core/TiffReadAhead.h"
#include "core/LibTiff.h"
#include "platform/os/DebugLog.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/FlatTiff.h"
#include "testdata/support/HeapMeter.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using testsupport::FlatTiff;
using testsupport::TempTree;

// One grey value over the whole image.
bool WriteGrey(const QString& path, int value, uint32_t width = 37, uint32_t height = 29)
{
    FlatTiff t;
    t.pixel = {value};
    t.width = width;
    t.height = height;
    return testsupport::WriteFlatTiff(path, t);
}

int FirstPixel(const Bitmap& bmp) { return bmp.IsNull() ? -1 : bmp.Row(0)[0]; }

class TiffReadAhead : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (os::UsableCpus() < 2)
            GTEST_SKIP() << "this process may use one CPU only: nothing is read ahead";
        // The files here are written just before they are read ahead.
        SetTiffReadAheadSettle(std::chrono::milliseconds(0));
    }
    void TearDown() override
    {
        DropTiffReadAhead();
        SetTiffReadAheadSettle(std::chrono::seconds(1));
    }
    TempTree tree;
};

TEST_F(TiffReadAhead, TheLoadOfTheSameFileTakesTheBitmapDecodedAhead)
{
    const QString file = tree.file(QStringLiteral("a.tif"));
    ASSERT_TRUE(WriteGrey(file, 77));
    StartTiffReadAhead(file);
    EXPECT_TRUE(TiffReadAheadHeld());
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::optional<TTiffReadAhead> ahead = TakeTiffReadAhead(fd);
    ::close(fd);
    ASSERT_TRUE(ahead.has_value());
    const Bitmap* taken = &ahead->bitmap;
    EXPECT_FALSE(TiffReadAheadHeld()) << "taken once";
    Bitmap direct;
    ASSERT_TRUE(ReadPlainTiff(file, direct));
    ASSERT_EQ(taken->Width(), direct.Width());
    ASSERT_EQ(taken->Height(), direct.Height());
    EXPECT_EQ(FirstPixel(*taken), 77);
    EXPECT_EQ(taken->DotsPerMeterX(), direct.DotsPerMeterX());

    // Through the reader: the same bitmap, and nothing left held.
    StartTiffReadAhead(file);
    EXPECT_EQ(FirstPixel(ReadTiffBitmap(file)), 77);
    EXPECT_FALSE(TiffReadAheadHeld());
}

// After the decode ahead the file changes; the load reads it as it is now.
TEST_F(TiffReadAhead, ALoadAfterTheFileChangedTakesTheFileAsItIsNow)
{
    const struct {
        const char* name;
        bool inPlace;      // rewritten in place, else replaced by a rename
        uint32_t width;    // of the new image
        bool settled;      // the read-ahead trusts only files whose last change is a second old
    } cases[] = {
        {"replaced by a rename", false, 37, false},
        {"rewritten in place at another size", true, 41, false},
        {"rewritten in place at the same size", true, 37, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetTiffReadAheadSettle(c.settled ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(0));
        const QString file = tree.file(QStringLiteral("a.tif")), other = tree.file(QStringLiteral("b.tif"));
        ASSERT_TRUE(WriteGrey(file, 10));
        StartTiffReadAhead(file);
        WaitForTiffReadAhead(); // decoded before the change
        if (c.inPlace) {
            ASSERT_TRUE(WriteGrey(other, 200, c.width));
            QFile in(other), out(file);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::ReadWrite));
            const QByteArray bytes = in.readAll();
            ASSERT_EQ(out.write(bytes), bytes.size());
            out.resize(bytes.size());
        } else {
            ASSERT_TRUE(WriteGrey(other, 200, c.width));
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
        }
        const Bitmap now = ReadTiffBitmap(file);
        EXPECT_EQ(FirstPixel(now), 200);
        EXPECT_EQ(now.Width(), int(c.width));
        EXPECT_FALSE(TiffReadAheadHeld());
    }
}

// A read-ahead that fails says nothing: the load says what it says without one, once.
TEST_F(TiffReadAhead, AFailedReadAheadLeavesTheLoadItsOwnMessages)
{
    const QString file = tree.file(QStringLiteral("cut.tif"));
    ASSERT_TRUE(WriteGrey(file, 10));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2)); // the directory, written last, is lost
    }
    const QString log = tree.file(QStringLiteral("debug.log"));
    const auto logLines = [&](bool ahead) {
        QFile::remove(log);
        SetDebugLogTarget(true, log);
        if (ahead)
            StartTiffReadAhead(file);
        const bool loaded = !ReadTiffBitmap(file).IsNull();
        SetDebugLogTarget(false, QString());
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(TiffReadAheadHeld());
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).count(u'\n') : -1;
    };
    const qsizetype alone = logLines(false);
    EXPECT_GT(alone, 0);
    EXPECT_EQ(logLines(true), alone) << "the read-ahead's failure is logged besides the load's";
}

// The load of a changed file frees what was read ahead before it decodes.
TEST_F(TiffReadAhead, TheBitmapIsNeverHeldTwice)
{
    if (!testsupport::HeapMeter::Start())
        GTEST_SKIP() << "the heap is counted by the sanitizer's allocator only";
    constexpr uint32_t kSide = 2048; // 4 MB of grey
    const QString file = tree.file(QStringLiteral("a.tif")), other = tree.file(QStringLiteral("b.tif"));
    ASSERT_TRUE(WriteGrey(file, 10, kSide, kSide));
    ASSERT_TRUE(WriteGrey(other, 200, kSide, kSide));
    StartTiffReadAhead(file);
    WaitForTiffReadAhead();
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    testsupport::HeapMeter::ResetPeak();
    const int64_t before = testsupport::HeapMeter::Current();
    Bitmap now = ReadTiffBitmap(file);
    EXPECT_EQ(FirstPixel(now), 200);
    EXPECT_LT(testsupport::HeapMeter::Peak() - before, int64_t(kSide) * kSide / 2)
        << "the bitmap read ahead is held beside the load's own";
}

TEST(TiffReadAheadCpus, NothingIsReadAheadOnOneCpu)
{
    TempTree tree;
    const QString file = tree.file(QStringLiteral("a.tif"));
    ASSERT_TRUE(WriteGrey(file, 10));
    const auto heldOn = [&](int cpus) {
        return testsupport::RunOnCpus(cpus, [&] {
            StartTiffReadAhead(file);
            const bool held = TiffReadAheadHeld();
            DropTiffReadAhead();
            return held ? 1 : 0;
        });
    };
    EXPECT_EQ(heldOn(1), 0);
    if (os::UsableCpus() >= 2) {
        EXPECT_EQ(heldOn(2), 1);
    }
}

} // namespace
