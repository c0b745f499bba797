/*
 * Decides from the first two parameters whether the program starts on a batch file without a CAD,
 * with a CAD named by its code, or by the CAD switches.
 */
#include "mainwindow/StartCommandLine.h"

#include <array>

TStartCommandLine ParseStartCommandLine(const QStringList& parameters,
                                        const std::function<bool(const QString&)>& fileExists)
{
    struct CadCode {
        const char* code;
        int type;
        int version;
    };
    static constexpr std::array<CadCode, 8> kCodes{{
        {"ACAD", 12, 0}, {"ICAD", 21, 0}, {"TCAD", 31, 0}, {"DCAD", 41, 0},
        {"CORD", 60, 0}, {"USTN", 2, 0}, {"USTN7", 1, 0}, {"USTNXM", 2, 201},
    }};
    TStartCommandLine result;
    const QString first = parameters.value(0);
    const QString second = parameters.value(1);
    if (!second.isEmpty() && fileExists(second))
        result.BatchPath = second;
    // An existing file as first parameter wins over the second and over the codes, so a file named
    // "ACAD" is taken as a batch file.
    if (!first.isEmpty() && fileExists(first)) {
        result.BatchPath = first;
        result.NoCad = true;
        result.CadType = 0;
        return result;
    }
    const QString upper = first.toUpper();
    for (const CadCode& c : kCodes) {
        if (upper == QLatin1String(c.code)) {
            result.CadType = c.type;
            result.CadVersion = c.version;
            return result;
        }
    }
    // Reached when the first parameter is absent or unknown; a BatchPath from the second is kept.
    result.UseCadSwitches = true;
    return result;
}
