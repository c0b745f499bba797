/*
 * Checks that the bounded file readers stop at their limit, whatever size the file reports, and
 * refuse paths that are not regular files. The cases use a temporary tree, a process map whose
 * reported size is 0, and a sparse file read in a child process so that its memory use can be
 * measured.
 */
#include "platform/os/TextCodec.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using os::FileRead;
using testsupport::TempTree;

namespace {

const char* Name(FileRead r)
{
    return r == FileRead::Read ? "Read" : r == FileRead::TooLarge ? "TooLarge" : "Unreadable";
}

} // namespace

TEST(ReadFileBounded, AnswersByWhatThePathHoldsAndTheBound)
{
    TempTree tree;
    tree.write("empty.txt", "");
    tree.write("sixteen.txt", QByteArray(16, 'a'));
    tree.write("seventeen.txt", QByteArray(17, 'a'));
    QDir().mkpath(tree.file("folder"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.file("fifo")).constData(), 0600), 0);
    const struct {
        const char* name;
        const char* file;
        FileRead expected;
        qsizetype bytes;
    } cases[] = {
        {"an empty file", "empty.txt", FileRead::Read, 0},
        {"a file of the bound's size", "sixteen.txt", FileRead::Read, 16},
        {"a byte past the bound", "seventeen.txt", FileRead::TooLarge, 0},
        {"a missing file", "missing.txt", FileRead::Unreadable, 0},
        {"a folder", "folder", FileRead::Unreadable, 0},
        // Opening it must not wait for a writer.
        {"a FIFO", "fifo", FileRead::Unreadable, 0},
    };
    for (const auto& c : cases) {
        // Starts filled, so the size check also proves that a refused read empties the buffer.
        QByteArray bytes("left over");
        const FileRead read = os::ReadFileBounded(tree.file(c.file), 16, bytes);
        EXPECT_STREQ(Name(read), Name(c.expected)) << c.name;
        EXPECT_EQ(bytes.size(), c.bytes) << c.name;
    }
}

TEST(ReadFileBounded, AFileThatHoldsMoreThanItsSizeIsStoppedByTheRead)
{
    // A process's map is a regular file of size 0 with a few kilobytes in it, as a file grown
    // after its size was taken.
    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/maps", &st), 0);
    // The test rests on this: a check of the reported size alone would let the file through the
    // 64-byte bound.
    ASSERT_EQ(st.st_size, 0);
    QByteArray bytes;
    EXPECT_EQ(os::ReadFileBounded("/proc/self/maps", 64, bytes), FileRead::TooLarge);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(os::ReadFileBounded("/proc/self/maps", 64 << 20, bytes), FileRead::Read);
    EXPECT_GT(bytes.size(), 64);
}

TEST(ReadFileBounded, ASparseFileOfThreeGigabytesIsRefusedWithoutTakingItsSize)
{
    TempTree tree;
    const QString path = tree.file("huge.tfw");
    ASSERT_TRUE(testsupport::MakeSparseFile(QFile::encodeName(path).constData(), 3LL << 30));
    // The child's exit code carries the verdict, 0 for a refusal with the text still empty, and
    // its peak memory is measured apart from this process.
    const testsupport::MeasuredRun run = testsupport::RunMeasuredInChild([&] {
        QString text;
        return os::ReadTextFile(path, 64 * 1024, text) == FileRead::TooLarge && text.isEmpty() ? 0 : 1;
    });
    EXPECT_EQ(run.exitCode, 0);
    // A read of the whole file would take its 3 GB and twice that as text.
    EXPECT_GE(run.peakGrowthKb, 0);
    // The limit is 16 MB, far above the 64 KB bound yet far below the file's 3 GB.
    EXPECT_LT(run.peakGrowthKb, 16 * 1024);
}

TEST(ReadTextFile, DecodesWithinTheBound)
{
    TempTree tree;
    // The byte F1 is ń in code page 1250. The file has 8 bytes, which fit the bound of 64 but not
    // the bound of 4 used below.
    const QString path = tree.write("cp1250.txt", "Gda\xF1sk\r\n");
    QString text;
    EXPECT_EQ(os::ReadTextFile(path, 64, text), FileRead::Read);
    EXPECT_EQ(text, QString::fromUtf8("Gdańsk\r\n"));
    text = "kept";
    EXPECT_EQ(os::ReadTextFile(path, 4, text), FileRead::TooLarge);
    // Unlike the byte buffer of ReadFileBounded, the text keeps its earlier content when the file
    // is too large.
    EXPECT_EQ(text, QString("kept"));
}
