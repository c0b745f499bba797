/*
 * Reads image data back from the CAD's object model and collects the lines of exchange files. The
 * two image functions keep automation errors to themselves: after a failed read the caller finds
 * the corner 0, 0 or an empty handle instead of an exception. The handle lookup examines a single
 * item, the last one, so it has to run right after the image was added and before anything else is
 * drawn.
 */
#include "cadexchange/rasters/AcadCommon.h"

#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadConnect.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "core/MyUtls.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/texts/CadTexts.h"
#include "calibration/RasterRecord.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"

namespace family::acad {

using automation::Call;
using automation::Get;

void ReadImageOrigin(const Variant& image, double& y, double& x)
{
    double z = 0;
    y = x = 0;
    IgnoringFailure("ReadImageOrigin: Origin", [&] { hookplane::ReadCadPoint(Get(image, QStringLiteral("Origin")), y, x, z); });
}

void NoteImageHandle(TRas& ras)
{
    ras.AcHandle.clear();
    try {
        const CadLinkState& s = CadLink();
        hookplane::DetectModelSpaceBase();
        const Variant space = Get(s.connection.CadDocument, QStringLiteral("ModelSpace"));
        const Variant last =
            Call(space, QStringLiteral("Item"), {Variant(Get(space, QStringLiteral("Count")).toInt32() + s.facts.ModelSpaceIndexBase - 1)});
        QString kind;
        // EntityName is asked for only when ObjectName raises an error. If both fail, kind stays
        // empty and no handle is noted.
        try {
            kind = Get(last, QStringLiteral("ObjectName")).toString();
        } catch (...) {
            LogCaught("NoteImageHandle: ObjectName");
            IgnoringFailure("NoteImageHandle: EntityName", [&] { kind = Get(last, QStringLiteral("EntityName")).toString(); });
        }
        if (kind.contains(QLatin1String("Raster")) || kind.contains(QLatin1String("Image")))
            ras.AcHandle = Get(last, QStringLiteral("Handle")).toString();
    } catch (...) {
        LogCaught("NoteImageHandle");
    }
}

QStringList TakeLines(const QString& path)
{
    const std::optional<QStringList> lines = exchange::ReadLines(path);
    // Removed even when no lines could be read, so that an old answer is not taken for the next
    // one.
    exchange::Remove(path);
    return lines.value_or(QStringList());
}

} // namespace family::acad
