// The program started with a batch file alone decodes the raster its first line loads while the window is
// made: the run's files and messages are those of a run on one CPU, where nothing is read ahead.
#include "mainwindow/tests/WindowTestSupport.h"
#include "platform/os/UsableCpus.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <sched.h>

#include <algorithm>
#include <vector>

namespace {

// Runs the real program on a generated scan and batch file, once held to one CPU and once on all
// the CPUs it may use, and compares exit codes, error output, calibrated image and world file. The
// one-CPU run is the reference, because there nothing is decoded ahead. The same pair of runs is
// then repeated with the scan cut in half, to compare how the failure is told. Both runs write the
// same output path, so they must follow one another.
constexpr uint32_t kWidth = 1200, kHeight = 900;

// A 1-bit scan in one G4 strip: a frame and diagonal strokes.
bool WriteScan(const QString& path)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
    // A strip as high as the image puts all rows into one strip, so the scan decodes as a single
    // piece.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    std::vector<uint8_t> row((kWidth + 7) / 8);
    bool ok = true;
    for (uint32_t y = 0; ok && y < kHeight; ++y) {
        // The loop below only sets bits, so the strokes of the previous row have to be cleared
        // first.
        std::fill(row.begin(), row.end(), 0);
        // The frame is 4 pixels wide. The strokes are 3 pixels wide, repeat every 97 columns and
        // move 3 columns left with each row. The leftmost pixel is the highest bit: x = 10 sets
        // 0x80 >> 2 = 0x20 in byte 1.
        for (uint32_t x = 0; x < kWidth; ++x)
            if (x < 4 || y < 4 || x >= kWidth - 4 || y >= kHeight - 4 || (x + 3 * y) % 97 < 3)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

struct BatchRun {
    // Stays -1 when the program does not finish in time, which no check for 0 or 1 accepts.
    int exitCode = -1;
    QString err;
    QByteArray image, world;
};

// The batch run on the first `cpus` CPUs this process may use (0: all of them).
BatchRun RunBatch(const testsupport::TempTree& tree, const QString& batch, const QString& output, int cpus)
{
    // Files of the run before are removed, so whatever is read at the end was written by this run.
    QFile::remove(output);
    // Dropping three characters keeps the dot: out.tif becomes out. and then out.tfw.
    QFile::remove(output.chopped(3) + QStringLiteral("tfw"));
    QProcess program;
    PrepareProgram(program, tree);
    if (cpus > 0)
        program.setChildProcessModifier([cpus] {
            // This runs in the child before the program starts, so the limit does not touch the
            // test process.
            cpu_set_t mine, set;
            CPU_ZERO(&set);
            if (::sched_getaffinity(0, sizeof mine, &mine) != 0)
                return;
            // Takes the lowest CPUs out of the allowed set, as CPU 0 may not be in it: with 2, 3
            // and 5 allowed and cpus = 1, only 2 is kept.
            for (int c = 0, n = 0; c < CPU_SETSIZE && n < cpus; ++c)
                if (CPU_ISSET(c, &mine)) {
                    CPU_SET(c, &set);
                    ++n;
                }
            ::sched_setaffinity(0, sizeof set, &set);
        });
    program.start(QStringLiteral(SHEETSMITH_EXE), {batch});
    BatchRun r;
    if (!program.waitForFinished(120000)) {
        program.kill();
        return r;
    }
    r.exitCode = program.exitCode();
    r.err = QString::fromUtf8(program.readAllStandardError());
    QFile image(output), world(output.chopped(3) + QStringLiteral("tfw"));
    // A file that was not written leaves its array empty, and the failing runs are checked by
    // that.
    if (image.open(QIODevice::ReadOnly))
        r.image = image.readAll();
    if (world.open(QIODevice::ReadOnly))
        r.world = world.readAll();
    return r;
}

QString Batch(const testsupport::TempTree& tree, const QString& scan, const QString& output)
{
    QString text = QStringLiteral("wczytajraster \"%1\"\r\nustawtransformacje afiniczna\r\n").arg(scan);
    // Each row is a source point and its target, near 5501000 and 6500000 plus the source values
    // but off by up to 3 units. An affine fit needs three points, so the fourth makes it a real
    // adjustment.
    const double points[][4] = {{800, 100, 5501800, 6500100}, {850, 1100, 5501852, 6501098},
                                {100, 600, 5501098, 6500603}, {150, 150, 5501149, 6500151}};
    // The targets are written in fixed notation; the default format keeps six significant digits
    // and would turn 5501852 into 5.50185e+06.
    for (const auto& p : points)
        text += QStringLiteral("dodajpunktdost %1 %2 %3 %4\r\n").arg(p[0]).arg(p[1]).arg(p[2], 0, 'f', 1).arg(p[3], 0, 'f', 1);
    text += QStringLiteral("ustawsciezkerastraskalibrowanego \"%1\"\r\nkalibruj\r\nzapiszgeoreferencje skalibrowany\r\nzamknij\r\n").arg(output);
    return tree.write(QStringLiteral("batch.txt"), text.toUtf8());
}

TEST(BatchReadAhead, TheRunGivesWhatARunOnOneCpuGives)
{
    if (os::UsableCpus() < 2)
        GTEST_SKIP() << "this process may use one CPU only: nothing is read ahead";
    testsupport::TempTree tree;
    const QString scan = tree.file(QStringLiteral("scan.tif")), output = tree.file(QStringLiteral("out.tif"));
    ASSERT_TRUE(WriteScan(scan));
    const QString batch = Batch(tree, scan, output);

    // The reference run comes first, and its files are already in memory when the second run
    // deletes them.
    const BatchRun one = RunBatch(tree, batch, output, 1), given = RunBatch(tree, batch, output, 0);
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    // Without this, two runs that both wrote nothing would compare as equal.
    ASSERT_FALSE(one.image.isEmpty());
    EXPECT_EQ(given.exitCode, 0) << given.err.toStdString();
    // Compared as a plain condition, so a mismatch prints the message and not the bytes of both
    // images.
    EXPECT_TRUE(given.image == one.image) << "the calibrated raster differs";
    EXPECT_EQ(given.world, one.world);

    // A scan cut short: the load's own failure, told once, as on one CPU.
    {
        // The inner block closes the file before the program opens it. ReadWrite keeps the
        // content, where WriteOnly alone would empty it.
        QFile f(scan);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    const BatchRun cutOne = RunBatch(tree, batch, output, 1), cutGiven = RunBatch(tree, batch, output, 0);
    EXPECT_EQ(cutOne.exitCode, 1);
    EXPECT_EQ(cutGiven.exitCode, 1);
    // A failed decode ahead must not add a message of its own to the one given by the load.
    EXPECT_EQ(cutGiven.err.count(QStringLiteral("Wczytanie rastra nie powiodło się")), 1) << cutGiven.err.toStdString();
    EXPECT_EQ(cutGiven.err, cutOne.err);
    EXPECT_TRUE(cutGiven.image.isEmpty());
}

} // namespace
