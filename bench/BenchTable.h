// The rows a benchmark adds to the table of bench/README.md: printed, and appended to the file that
// BENCH_TABLE names when it is set (bench/pinned-rows.sh collects a run's rows so).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// "| a | b | ... |"
inline void TableRow(const std::vector<std::string>& cells)
{
    std::string row = "|";
    for (const std::string& c : cells)
        row += " " + c + " |";
    std::printf("%s\n", row.c_str());
    std::fflush(stdout);
    if (const char* file = std::getenv("BENCH_TABLE"); file && *file)
        std::ofstream(file, std::ios::app) << row << '\n';
}

// Values of each start joined as "a / b", in `format`.
inline std::string Joined(const std::vector<double>& values, const char* format = "%.2f")
{
    std::string text;
    for (double v : values) {
        char cell[64];
        std::snprintf(cell, sizeof cell, format, v);
        text += (text.empty() ? "" : " / ") + std::string(cell);
    }
    return text;
}

inline double MedianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace bench
