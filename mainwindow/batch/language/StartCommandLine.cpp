/*
 * Decides from the first two parameters which batch file to run and how the CAD is chosen. The
 * first parameter is tried as an existing file, then as a CAD code, then as a switch, and the
 * first match settles the result. A second parameter that names a file supplies the batch file
 * beside a code or switch.
 */
#include "mainwindow/batch/language/StartCommandLine.h"

#include <array>

namespace {

bool IsCadSwitch(const QString& parameter)
{
    for (const char* prefix : {"/cad:", "/cadddde", "/cadnoprefervba", "/cadnousevba", "/hpsvr:", "/RecentHpApp"})
        if (parameter.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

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
    // value() gives an empty string for a missing parameter, so an empty command line falls
    // through to the CAD switches.
    const QString first = parameters.value(0);
    const QString second = parameters.value(1);
    if (!second.isEmpty() && fileExists(second))
        result.BatchPath = second;
    if (!first.isEmpty() && fileExists(first)) {
        result.BatchPath = first;
        result.NoCad = true;
        result.CadType = 0;
        return result;
    }
    const QString upper = first.toUpper();
    // The whole text must match, so "ustn7" is not taken for "USTN".
    for (const CadCode& c : kCodes) {
        if (upper == QLatin1String(c.code)) {
            result.CadType = c.type;
            result.CadVersion = c.version;
            return result;
        }
    }
    // Neither a file, a code nor a switch: a batch file that cannot be read, which the run reports.
    if (!first.isEmpty() && result.BatchPath.isEmpty() && !IsCadSwitch(first)) {
        result.BatchPath = first;
        result.NoCad = true;
        result.CadType = 0;
        return result;
    }
    result.UseCadSwitches = true;
    return result;
}
