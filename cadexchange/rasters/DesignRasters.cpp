/*
 * Attaches a raster to DesignCAD through a scratch file, run as a macro or loaded as a symbol, and
 * removes it by entity id. Neither route returns the new entity, so DesignAttach compares the
 * entity count before and after and takes the last item if it is an image. The id it leaves in
 * HpHandle is what DesignDetach later searches for; 0 stands for no image.
 */
#include "cadexchange/rasters/DesignFiles.h"
#include "cadexchange/rasters/OtherRoutes.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/drawing/Lines.h"
#include "core/VTimgcvtHooks.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"

namespace family::other {

using automation::Call;
using automation::Get;

namespace {

constexpr int32_t kImageEntity = 200;

int32_t Count(const Variant& entities)
{
    return Get(entities, QStringLiteral("Count")).toInt32();
}

// The file written from the lines, or nothing (logged).
bool Written(const ImgCvtScratchFile& file, const QStringList& lines)
{
    // The reason stays empty in the log when the scratch file has no path, because the write is
    // then not tried.
    QString why;
    if (!file.path().isEmpty() && WriteDesignCadFile(file.path(), lines, why))
        return true;
    DebugLog(QStringLiteral("DesignCAD: the raster's file was not written: %1").arg(why));
    return false;
}

// The macro route: BasicCAD answers nothing, so its run counts as done.
CadAttach ByMacro(const TRas& ras)
{
    // The path is put between double quotes in the macro's Filename line, so one that cannot be
    // quoted is refused before a file is written.
    if (!hookplane::QuotablePath(ras.FilePath))
        return CadAttach::NotAttached;
    const ImgCvtScratchFile macro(QStringLiteral("d3m"), false);
    if (!Written(macro, DesignCadMacroLines(ras)))
        return CadAttach::NotAttached;
    Call(CadLink().connection.CadDocument, QStringLiteral("RunBasicCAD"), {Variant(macro.path())});
    return CadAttach::Attached;
}

CadAttach BySymbol(const TRas& ras)
{
    const ImgCvtScratchFile symbol(QStringLiteral("dc3"), false);
    if (!Written(symbol, DesignCadSymbolLines(ras)))
        return CadAttach::NotAttached;
    const Variant document = CadLink().connection.CadDocument;
    // The command point carries the lower-left corner, easting first, and is set before
    // LoadSymbol, whose arguments hold no position.
    hookplane::DesignCadCommandPoint(Get(document, QStringLiteral("CmdPoints")), ras.y, ras.x, 0);
    const bool ok = Call(Get(document, QStringLiteral("File")), QStringLiteral("LoadSymbol"),
                         {Variant(symbol.path()), Variant(false), Variant(true), Variant(true)})
                        .toBool();
    return ok ? CadAttach::Attached : CadAttach::NotAttached;
}

} // namespace

CadAttach DesignAttach(TRas& ras)
{
    const CadLinkScope link;
    const CadLinkState& s = CadLink();
    const Variant entities = s.connection.CadModelSpace;
    const int32_t before = Count(entities);
    CadAttach result = s.facts.DesignCadMacrosEnabled ? ByMacro(ras) : BySymbol(ras);
    // Reset on failure too, so an id from an earlier attach cannot lead DesignDetach to another
    // image.
    ras.HpHandle = Variant(int32_t(0));
    if (result != CadAttach::Attached)
        return result;
    // A run that loaded nothing leaves an older image at the end: its id would name another raster.
    const int32_t after = Count(entities);
    // Items are numbered from 1, so the count is also the last item's index: going from 12 to 13
    // entities means Item(13) is examined.
    if (after > before) {
        const Variant last = Call(entities, QStringLiteral("Item"), {Variant(after)});
        if (Get(last, QStringLiteral("EntityType")).toInt32() == kImageEntity) {
            ras.HpHandle = Get(last, QStringLiteral("EntityID"));
            return CadAttach::Attached;
        }
    }
    DebugLog(QStringLiteral("DesignCAD added no image for %1").arg(ras.FilePath));
    return CadAttach::NotAttached;
}

bool DesignDetach(TRas& ras)
{
    const CadLinkScope link;
    // This route stores a plain number, so an object, empty or null handle cannot be one of its
    // ids.
    if (ras.HpHandle.isObject() || ras.HpHandle.isEmpty() || ras.HpHandle.isNull() || hookplane::AcquireCadObjects() != 1)
        return false;
    const int64_t id = ras.HpHandle.toInt64();
    if (id == 0)
        return false;
    const Variant entities = CadLink().connection.CadModelSpace;
    // The search runs from the newest entity back and returns right after deleting, so shifted
    // indexes do not matter. The type is tested before the id, so only images are compared.
    for (int32_t i = Count(entities); i >= 1; --i) {
        const Variant e = Call(entities, QStringLiteral("Item"), {Variant(i)});
        if (Get(e, QStringLiteral("EntityType")).toInt32() == kImageEntity && Get(e, QStringLiteral("EntityID")).toInt64() == id) {
            Call(e, QStringLiteral("Delete"));
            return true;
        }
    }
    return false;
}

} // namespace family::other
