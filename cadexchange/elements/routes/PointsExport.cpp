/*
 * Writes the chosen geometry of the open drawing to a temporary points file, by one of two ways.
 * MicroStation before the Connect version gets a BASIC program that writes the file itself; later
 * versions and AutoCAD have their elements fetched as entities, which EntityPointLines turns into
 * lines. The remaining CADs are handed to their own exporters. The answer is Done even when no
 * file came about, so the path and the file on disk carry the result.
 */
#include "cadexchange/elements/routes/PointsExport.h"
#include "cadexchange/elements/routes/ElementsPorts.h"

#include "cadexchange/PointsFile.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "cadexchange/elements/routes/Fetch.h"
#include "cadexchange/elements/routes/OtherPoints.h"
#include "cadexchange/elements/routes/UstnPointsProgram.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadVersionCodes.h"
#include "core/MyUtls.h"

#include <QFile>

namespace elements::routes {

namespace {

// A new name in the temporary folder with ".tmp"; empty when the CAD could not be given it.
QString NewPointsFile()
{
    // Removes whatever stands under the bare name, because the export uses the name with the
    // suffix added.
    const QString base = UniqueTempFileName();
    QFile::remove(base);
    return base + QStringLiteral(".tmp");
}

CadAnswer UstnPoints(QString& path, int kind, int scope)
{
    const CadLinkScope link;
    // The path is handed out before the program runs, so the caller may hold a name with no file
    // behind it.
    const QString file = NewPointsFile();
    path = file;
    // A path that cannot stand in the program's string literal is not sent: no file.
    if (!hookplane::QuotablePath(file))
        return CadAnswer::Done;
    // A run not known to have ended, or whose macro MicroStation still holds, may leave the file half
    // written: then there is none.
    if (hookplane::RunUstnMacroWait(UstnPointsProgram(file, kind, scope)) <= 0 || !hookplane::UstnMacroLetGo())
        QFile::remove(file);
    return CadAnswer::Done;
}

// Leaves path untouched when the fetch gives no entities, unlike UstnPoints, which sets it first.
CadAnswer ModelPoints(QString& path, int kind, int scope)
{
    double x = 0, y = 0, z = 0;
    // DumpUstnElementsCom reads a mode from 10 up as the base mode without properties, so scope 1
    // becomes mode 11.
    const std::unique_ptr<CmEntities> entities = FetchCadEntities(scope + 10, {}, x, y, z, {});
    if (!entities || entities->Count() == 0)
        return CadAnswer::Done;
    const QString file = NewPointsFile();
    path = file;
    exchange::WriteLines(file, EntityPointLines(*entities, kind));
    return CadAnswer::Done;
}

} // namespace

// Kind 0 takes unnamed symbols, 1 two-vertex polylines, 2 texts with their content, 3 named
// symbols with their names, 4 and 6 whole polylines, and 5 the bare positions of symbols, texts,
// circles and arcs.
QStringList EntityPointLines(const CmEntities& entities, int kind)
{
    const QString level = QStringLiteral("0");
    QStringList lines;
    for (const CmEntityPtr& e : entities.EntList) {
        switch (e->Kind()) {
        case CmKind::Symbol: {
            const auto& s = static_cast<const CmSymbolEntity&>(*e);
            const bool named = !s.SymbolName.isEmpty();
            if ((named && (kind == 3 || kind == 5)) || (!named && (kind == 0 || kind == 5)))
                lines << exchange::PointsPositionLine(s.x, s.y, s.z, level, s.Handle);
            // The name line follows its position line directly; kind 5 writes the position alone.
            if (named && kind == 3)
                lines << exchange::PointsNameLine(s.SymbolName);
            break;
        }
        case CmKind::Text: {
            const auto& t = static_cast<const CmTextEntity&>(*e);
            if (kind == 2 || kind == 5)
                lines << exchange::PointsPositionLine(t.x, t.y, t.z, level, t.Handle);
            if (kind == 2)
                lines << exchange::PointsNameLine(t.Text);
            break;
        }
        case CmKind::Circle:
        case CmKind::Arc: {
            // Arcs are read through the circle class too, so the cast relies on both kinds sharing
            // it.
            const auto& c = static_cast<const CmCircleEntity&>(*e);
            if (kind == 5)
                lines << exchange::PointsPositionLine(c.x, c.y, c.z, level, c.Handle);
            break;
        }
        case CmKind::Polyline:
        case CmKind::Polyarc: {
            const auto& p = static_cast<const CmPolylineEntity&>(*e);
            const int n = p.Vertices.Count();
            // For kind 1 a polyline of three vertices gives nothing; for kind 4 it gives three
            // lines, indexed 0 to 2.
            if (kind == 4 || kind == 6 || (kind == 1 && n == 2))
                for (int i = 0; i < n; ++i) {
                    const TCadPoint3D v = p.Vertices.Get_Item(i);
                    lines << exchange::PointsVertexLine(i, v.X, v.Y, v.Z, level, p.Handle);
                }
            break;
        }
        default: break;
        }
    }
    return lines;
}

} // namespace elements::routes

namespace family {

using namespace elements::routes;

CadAnswer ustn::Elements::ExportCadPointsFile(QString& path, int kind, int scope)
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadUstn8 && s.platform.CadVersionNumber >= kUstnConnectVersion)
        return ModelPoints(path, kind, scope);
    return UstnPoints(path, kind, scope);
}

CadAnswer acad::Elements::ExportCadPointsFile(QString& path, int kind, int scope)
{
    // R14 gets no export: Done comes back with path as the caller passed it.
    if (CadLink().platform.CadType == cadAcadR14)
        return CadAnswer::Done;
    return ModelPoints(path, kind, scope);
}

CadAnswer other::Elements::ExportCadPointsFile(QString& path, int kind, int scope)
{
    switch (CadLink().platform.CadType) {
    case cadTurbo: return TurboPoints(path, kind == 6 ? 4 : kind, scope);
    case cadDesign: return DesignPoints(path, kind == 6 ? 4 : kind, scope);
    case cadCorel: return CorelPoints(path, kind == 6 ? 4 : kind, scope);
    default: return CadAnswer::Done;
    }
}

} // namespace family
