/*
 * Builds the text of a calibration report from the calibration state and the control-point table
 * and writes it out. The lines are put together first, then encoded with CR LF ends behind
 * whatever earlier reports the target file holds, so each write replaces the complete file. The
 * state's ReportPath is both input and output: it decides between a fresh temporary file and an
 * existing one, and a generated name is stored back in it. The overload without arguments takes
 * state and table from the program and the installed host.
 */
#include "calibration/run/CalibrationReport.h"

#include "calibration/CalPointSets.h"
#include "core/MyUtls.h"
#include "core/widgets/VtLang.h"
#include "core/_Funkcje.h"
#include "core/vtDebug.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <exception>

namespace {

// Each run of dashes is one longer than the matching width in PointLine, since a cell there has a
// space before its bar: 10 gives 11 dashes, 15 gives 16. The heading line follows the same
// columns, so all three change together.
const QString Separator = QStringLiteral(
    "+-----------+--------+--------+----------------+----------------+---------+---------+---------+");

// A cell as the report shows it: the name as typed, raster positions as whole pixels, project
// coordinates and deviations with 3 decimals.
QString ReportCell(const TVtGridModel& table, int col, int row)
{
    const QString text = table.Cells(col, row);
    // An empty cell stays blank instead of going through the number conversion, so a missing
    // deviation is not printed as a value.
    if (text.isEmpty() || col == cpcName)
        return text;
    const double value = TextToFloat(text);
    // In the default rounding mode a half goes to the even neighbour: 100.5 gives 100 and 101.5
    // gives 102.
    if (col == cpcRasterX || col == cpcRasterY)
        return FloatToTextFixed(std::nearbyint(value), 0);
    return FloatToTextFixed(value, 3);
}

QString PointLine(const TVtGridModel& table, int row)
{
    // Index 0 is the name column, hence Widths[col - 1]. Padding does not cut, so a longer text
    // pushes the later bars to the right.
    static constexpr std::array<int, 8> Widths{10, 7, 7, 15, 15, 8, 8, 8};
    QString line = QStringLiteral("|");
    for (int col = cpcName; col <= cpcDevXY; ++col)
        line += ReportCell(table, col, row).rightJustified(Widths[col - 1]) + QStringLiteral(" |");
    return line;
}

QString Msg(const QString& key, const QString& defaultText) { return TranslateMsg(key, defaultText); }
QString Msg(const QString& text) { return TranslateMsg(text, text); }

bool InTempFolder(const QString& path)
{
    try {
        return os::IsPathInside(QFileInfo(path).absoluteFilePath(), os::PrivateTempDir());
    } catch (const std::exception&) {
        // A path that cannot be judged counts as outside the temporary folder, so its file is
        // added to and not deleted.
        return false;
    }
}

} // namespace

QStringList CalibrationReportLines(const TCalibrationState& state, const TVtGridModel& table)
{
    QStringList lines;
    lines << Msg(QStringLiteral("msg18"), QStringLiteral("RAPORT Z KALIBRACJI RASTRA")) << QString(26, QLatin1Char('='))
          << QString();
    lines << Msg(QStringLiteral("SourceRaster"), QStringLiteral("Raster źródłowy")) + QLatin1Char(':');
    // Without a source raster the destination's path stands under the source heading too.
    if (state.SourceRaster)
        lines << state.SourceRaster->FilePath;
    else if (state.DestinationRaster)
        lines << state.DestinationRaster->FilePath;
    if (state.DestinationRaster)
        lines << Msg(QStringLiteral("DestinationRaster"), QStringLiteral("Raster skalibrowany")) + QLatin1Char(':')
              << state.DestinationRaster->FilePath;
    lines << QString() << Msg(QStringLiteral("Metoda transformacji")) + QLatin1Char(':')
          << QLatin1Char(' ') + CalMethodName(state.CalMethod);
    if (state.UseHausbrandt)
        lines << QLatin1Char(' ') + Msg(QStringLiteral("msg19"), QStringLiteral("Zastosowano poprawki Hausbrandta"));
    lines << QString() << Msg(QStringLiteral("Parametry transformacji")) << state.ParameterText << QString()
          << Msg(QStringLiteral("Punkty wpasowania")) << Separator
          << Msg(QStringLiteral("msg20"), QStringLiteral("| nr punktu |x rastra|y rastra|   x projektu   |   y "
                                                          "projektu   | odch. x | odch. y | odch. xy|"))
          << Separator;
    for (int row = 1; row < table.RowCount(); ++row)
        if (CpRowCounted(table, row))
            lines << PointLine(table, row);
    lines << Separator;
    return lines;
}

bool WriteCalibrationReport(TCalibrationState& state, const TVtGridModel& table)
{
    try {
        if (!state.ReportPath.isEmpty() && QFile::exists(state.ReportPath) && InTempFolder(state.ReportPath)) {
            // Clearing the path as well sends the code below into the branch that makes a new
            // temporary name.
            QFile::remove(state.ReportPath);
            state.ReportPath.clear();
        }
        QByteArray bytes;
        if (state.ReportPath.isEmpty()) {
            state.ReportPath = UniqueTempFileName(); // created empty: the report starts it
        } else if (QFile::exists(state.ReportPath)) {
            QFile old(state.ReportPath);
            // Going on without the old bytes would replace the earlier reports with this one
            // alone, so an unreadable file ends the write.
            if (!old.open(QIODevice::ReadOnly))
                throw std::runtime_error("the report file cannot be read");
            bytes = old.readAll() + "\r\n";
        }
        bytes += os::EncodeLines(CalibrationReportLines(state, table), os::LineEnd::CRLF);
        QString error;
        if (os::SaveFileAtomically(state.ReportPath, bytes, &error))
            return true;
        DebugLog(QStringLiteral("Calibration report %1 not written: %2").arg(state.ReportPath, error));
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Calibration report %1 not written: %2")
                     .arg(state.ReportPath, QString::fromUtf8(e.what())));
    }
    return false;
}

bool WriteCalibrationReport()
{
    TCalibrationHost* host = CalibrationHost();
    if (!host) {
        DebugLog(QStringLiteral("WriteCalibrationReport: no calibration host installed"));
        return false;
    }
    return WriteCalibrationReport(CalState(), host->CalGrd());
}
