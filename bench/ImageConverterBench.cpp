// Loads and saves large TIFF files through the image converter, reporting time and peak memory.
// Usage: bench_ImageConverterBench [folder]   (default: the private temporary folder)
#include "BenchMemory.h"
#include "core/VTimgcvt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <iostream>
#include <random>

namespace {

using bench::Measure;
using bench::Phase;

Bitmap MonoScan(int w, int h)
{
    Bitmap b(w, h, 1);
    b.FillRect(QRect(0, 0, w, h), 1);
    // The fixed seed repeats the same strokes in every run, so file sizes and times can be
    // compared between runs.
    std::mt19937 random(7);
    // Map-like content: grid lines, strokes and specks.
    for (int x = 0; x < w; x += 400)
        b.FillRect(QRect(x, 0, 3, h), 0);
    for (int y = 0; y < h; y += 400)
        b.FillRect(QRect(0, y, w, 3), 0);
    for (int i = 0; i < 200000; ++i) {
        const int x = int(random() % unsigned(w)), y = int(random() % unsigned(h));
        // A stroke spans 0 to 39 pixels each way, so its end may lie up to 39 pixels past the last
        // column or row.
        b.DrawLine({x, y}, {x + int(random() % 40), y + int(random() % 40)}, 0);
    }
    return b;
}

Bitmap ColourScan(int w, int h)
{
    Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.Row(y);
        for (int x = 0; x < w; ++x) {
            // The cast keeps the low byte: x / 31 reaches 256 at column 7936 and starts again from
            // 0, as y / 23 does at row 5888.
            row[3 * x] = uint8_t(x / 31);
            row[3 * x + 1] = uint8_t(y / 23);
            row[3 * x + 2] = uint8_t((x ^ y) & 0xFF);
        }
    }
    return b;
}

void Run(const char* name, Bitmap (*make)(int, int), int w, int h, int compression, const QString& folder)
{
    const QString file = folder + "/bench-" + name + ".tif";
    double decodedMb = 0;
    Phase save{};
    int saveResult = -1;
    {
        // The block frees the source bitmap before the load is measured, so the two decoded images
        // are not held here at once.
        Bitmap b = make(w, h);
        // Converting the pitch first makes the product a double; 24000 bytes a row over 6000 rows
        // is about 137.3 MB.
        decodedMb = double(b.Pitch()) * b.Height() / (1024.0 * 1024.0);
        save = Measure([&] { saveResult = SaveImageFile(b, file, {400, 400, compression, -1}); });
    }
    Phase load{};
    int loadResult = -1;
    TIMG_FILE_INFO info;
    {
        Bitmap loaded;
        load = Measure([&] { loadResult = LoadImageFile(loaded, file, info); });
    }
    // The compression shown is the one the load reported, to compare with the one requested. The
    // last ratio sets the load's peak against the decoded size, so 2 means twice the bitmap's
    // bytes.
    std::cout << name << " " << w << " x " << h << ", decoded " << decodedMb << " MB, file "
              << QFileInfo(file).size() / (1024.0 * 1024.0) << " MB\n"
              << "  save: result " << saveResult << ", " << save.seconds << " s, peak +" << save.peakMb << " MB\n"
              << "  load: result " << loadResult << ", compression " << info.Compression << ", " << load.seconds
              << " s, peak +" << load.peakMb << " MB = " << load.peakMb / decodedMb << " x the decoded bitmap\n";
    // Removed only after its size has been printed above.
    QFile::remove(file);
}

} // namespace

int main(int argc, char** argv)
{
    const QString folder = argc > 1 && *argv[1] ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    Run("mono-g4", MonoScan, 20000, 14000, 5, folder);
    Run("colour-none", ColourScan, 8000, 6000, 1, folder);
    return 0;
}
