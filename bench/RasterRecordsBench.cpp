// Releasing raster records held by the raster list and the source and destination slots: all at once
// (ReleaseAll, as at program end) and one by one from the list's end, 8 000 and 80 000 records; seconds
// and microseconds per record (median of 3). Linear growth keeps the microseconds per record level.
#include "calibration/RasterRecords.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

struct Held {
    QList<PRas> list;
    PRas source = nullptr, destination = nullptr;
    TRasterRecords records;
    explicit Held(int count)
    {
        records.AddHolder(source);
        records.AddHolder(destination);
        records.AddHolder(list);
        for (int i = 0; i < count; ++i)
            list.append(new TRas());
        source = list.first();
        destination = list.last();
    }
};

template <class Release>
double Median(int count, Release release)
{
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        Held held(count);
        const auto start = std::chrono::steady_clock::now();
        release(held);
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

} // namespace

int main()
{
    const int counts[2] = {8000, 80000};
    const struct {
        const char* name;
        void (*release)(Held&);
    } ways[] = {
        {"ReleaseAll", [](Held& h) { h.records.ReleaseAll(); }},
        {"one by one from the end", [](Held& h) {
             while (!h.list.isEmpty())
                 h.records.Release(h.list.last());
         }},
    };
    for (const auto& way : ways) {
        double per[2] = {};
        for (int k = 0; k < 2; ++k) {
            const double s = Median(counts[k], way.release);
            per[k] = s / counts[k] * 1e6;
            std::printf("%s of %d records: %.4f s, %.3f us per record\n", way.name, counts[k], s, per[k]);
        }
        std::printf("%s per-record cost 80 000 / 8 000: %.2f (1 = linear)\n", way.name, per[1] / per[0]);
    }
    return 0;
}
