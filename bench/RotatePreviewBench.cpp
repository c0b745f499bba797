// Quarter turns of large bitmaps and the preview of them at fit, beside the page-fault floor: filling a
// new bitmap of the result's size. Reports time and peak memory of each phase.
// Usage: QT_QPA_PLATFORM=offscreen bench_RotatePreviewBench
#include "BenchMemory.h"
#include "mainwindow/preview/ImageView.h"
#include "mainwindow/raster/BitmapRotate.h"

#include <QApplication>
#include <QScrollArea>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

// Measures a quarter turn of a patterned bitmap and then the repainting of the result in the
// preview widget. Run first times filling a bitmap of the turned size, which serves as the unit
// for the turn's time, then turns the source in place and moves it into the view. The order
// matters: the view must be shown and fitted before its repaints are timed, and the source cannot
// be used after the move.
Bitmap Pattern(int w, int h, int bits)
{
    Bitmap b(w, h, bits);
    const int bytes = (w * bits + 7) / 8;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.Row(y);
        for (int i = 0; i < bytes; ++i)
            row[i] = uint8_t((i * 131 + y * 17) ^ (y >> 3));
    }
    return b;
}

double Mb(const Bitmap& b)
{
    return double(b.Pitch()) * b.Height() / (1024.0 * 1024.0);
}

void Run(const char* name, int w, int h, int bits)
{
    bench::Phase floor{};
    {
        floor = bench::Measure([&] {
            // Width and height are swapped, as a quarter turn swaps them: the 20000 x 28000 mono
            // case fills 28000 x 20000.
            Bitmap b(h, w, bits);
            for (int y = 0; y < b.Height(); ++y)
                std::memset(b.Row(y), 0x55, size_t(b.Pitch()));
        });
    }
    Bitmap source = Pattern(w, h, bits);
    // Taken now because the bitmap is turned and later moved into the view, while the size is
    // printed at the end.
    const double sourceMb = Mb(source);
    bool turned = false;
    const bench::Phase turn = bench::Measure([&] { turned = RotateBitmapRight90(source); });

    TImageViewFrm view;
    view.resize(800, 600);
    view.SetOwnBitmap(std::move(source));
    view.show();
    QApplication::processEvents();
    view.Fit();
    std::vector<double> paints;
    const bench::Phase preview = bench::Measure([&] {
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            // repaint paints before it returns, whereas update would only queue the work and leave
            // the timer with nothing to measure.
            view.Image->repaint();
            paints.push_back(t.nsecsElapsed() / 1e6);
        }
    });
    std::sort(paints.begin(), paints.end());
    std::cout << name << " " << w << " x " << h << " (" << bits << " bits, " << sourceMb << " MB)\n"
              << "  floor (fill a new bitmap): " << floor.seconds << " s, peak +" << floor.peakMb << " MB\n"
              << "  turn right: " << (turned ? "done" : "FAILED") << ", " << turn.seconds << " s = "
              << turn.seconds / floor.seconds << " x the floor, peak +" << turn.peakMb << " MB\n"
              << "  preview at fit " << view.Image->width() << " x " << view.Image->height() << ": median repaint "
              << paints[paints.size() / 2] << " ms, worst " << paints.back() << " ms, peak +" << preview.peakMb << " MB\n";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Run("mono", 20000, 28000, 1);
    Run("colour", 8000, 6000, 24);
    return 0;
}
