/*
 * Turns a raster record into the text of a DesignCAD macro or symbol file and saves it. The two
 * line builders only format: they take easting from y, northing from x, and do not use the
 * rotation. WriteDesignCadFile does all the checking, before anything reaches the disk.
 */
#include "cadexchange/rasters/DesignFiles.h"

#include "cadlink/CadCommands.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

namespace family::other {

namespace {

QString Scaled(double value)
{
    // For example, 12.5 becomes "100.0000".
    return os::FormatFixed(value * 8, 4);
}

QString Corner(double easting, double northing)
{
    return Scaled(easting) + u' ' + Scaled(northing) + QStringLiteral(" 0");
}

} // namespace

QString DesignCadReal(double value)
{
    return os::FormatScientific(value, 14, 4);
}

QStringList DesignCadMacroLines(const TRas& ras)
{
    return {QStringLiteral(">SetStartPoint"),
            QStringLiteral("{"),
            QStringLiteral("<PointXYZ 0.000000000000000e+000,0.000000000000000e+000,0.000000000000000e+000"),
            QStringLiteral("}"),
            QStringLiteral(">LoadBMP"),
            QStringLiteral("{"),
            QStringLiteral("<PointXYZ ") + DesignCadReal(ras.y) + u',' + DesignCadReal(ras.x) + QStringLiteral(",0"),
            QStringLiteral("<PointXYZ ") + DesignCadReal(ras.y + ras.dimy) + u',' + DesignCadReal(ras.x + ras.dimx)
                + QStringLiteral(",0"),
            QStringLiteral("<Filename \"") + ras.FilePath + u'"',
            QStringLiteral("}")};
}

QStringList DesignCadSymbolLines(const TRas& ras)
{
    // With y 100, x 200, dimy 50 and dimx 30, the first line starts 800, 1600, 400, 240, and the
    // corners run (800, 1600), (1200, 1600), (1200, 1840), (800, 1840).
    return {Scaled(ras.y) + u' ' + Scaled(ras.x) + u' ' + Scaled(ras.dimy) + u' ' + Scaled(ras.dimx)
                + QStringLiteral(" 0 -0.0000 0.0000"),
            QStringLiteral("20 0 0 0 0 0"),
            QStringLiteral("8.000000, 0.800000"),
            QStringLiteral("8.000000"),
            QStringLiteral("*"),
            QStringLiteral("21 1 0 0 0 0"),
            QStringLiteral("90 4 16 0 2 1 0 1 0 0 0 0 0 0"),
            Corner(ras.y, ras.x),
            Corner(ras.y + ras.dimy, ras.x),
            Corner(ras.y + ras.dimy, ras.x + ras.dimx),
            Corner(ras.y, ras.x + ras.dimx),
            ras.FilePath};
}

bool WriteDesignCadFile(const QString& path, const QStringList& lines, QString& why)
{
    // Lines are checked one by one before joining, since the joined text has line breaks of its
    // own.
    for (const QString& l : lines)
        if (!hookplane::FitsOneLine(l)) {
            why = QStringLiteral("a line break in: %1").arg(l);
            return false;
        }
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QByteArray bytes = os::ToCp1250(text);
    // Converting back and comparing finds characters the code page cannot hold, as they do not
    // survive the round trip.
    if (os::FromCp1250(bytes) != text) {
        why = QStringLiteral("a character outside Windows-1250 in: %1").arg(text);
        return false;
    }
    return os::SaveFileAtomically(path, bytes, &why);
}

} // namespace family::other
