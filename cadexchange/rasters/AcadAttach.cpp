// Attaching a raster in the AutoCAD and IntelliCAD families: the VBA project's "AttachRaster", the
// AutoLISP "_-image" command, IntelliCAD's DXF file imported or inserted as a block, and automation.
#include "cadexchange/RasterDxf.h"
#include "cadlink/drawing/Parameters.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "cadexchange/RasterPortCalls.h"
#include "cadexchange/rasters/AcadPrograms.h"
#include "cadexchange/rasters/AcadRasters.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadConnect.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadLisp.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/drawing/Blocks.h"
#include "cadlink/drawing/DrawingPorts.h"
#include "cadlink/drawing/Elements.h"
#include "calibration/ImageSize.h"
#include "calibration/RasterRecord.h"
#include "calibration/WorldFile.h"
#include "core/MyUtls.h"
#include "core/MessageText.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Try.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"
#include "platform/os/TempFolder.h"

#include <QFile>

namespace family::acad {

namespace {

using automation::Call;
using automation::Get;
using automation::Put;

// The model space's item count; -1 when it cannot be read.
int32_t ModelSpaceCount()
{
    // Any failure, such as no open document, ends as -1, so callers can compare counts without
    // handling exceptions.
    try {
        return Get(Get(CadLink().connection.CadDocument, QStringLiteral("ModelSpace")), QStringLiteral("Count")).toInt32();
    } catch (...) {
        LogCaught("ModelSpaceCount: ModelSpace");
        return -1;
    }
}

// The number of block definitions in the drawing, -1 when it cannot be read. AttachByDxf compares
// it before and after to see whether the insertion left a definition behind.
int32_t BlockCount()
{
    try {
        return Get(Get(CadLink().connection.CadDocument, QStringLiteral("Blocks")), QStringLiteral("Count")).toInt32();
    } catch (...) {
        LogCaught("BlockCount: Blocks");
        return -1;
    }
}

// Attaches through the macro ThisDrawing.AttachRaster and turns its marker answer into an attach
// result. It is the one route that can report AlreadyAttached, or a refusal with the CAD's own
// text.
CadAttachAnswer AttachByVba(TRas& ras, bool fromWorldFile)
{
    // The world file has to be read before the description is built, because the description takes
    // the position, size and rotation from the record as they stand at that moment.
    if (fromWorldFile)
        ReadWorldFile(ras);
    const exchange::RasterDescription d{ras.FilePath, ras.y, ras.x, ras.dimx, ras.dimy, ras.Rotation};
    // Set before the macro runs and kept whatever it answers. The detach routes look the image up
    // by this path.
    ras.SavedFilePath = ras.FilePath;
    const exchange::AttachAnswer answer = exchange::ReadAttachAnswer(
        exchange::RunMarkerExchange(exchange::AcadAttachRequest(d, CadLink().platform.CadVersion == cvGstarCad2010), QStringLiteral("ThisDrawing.AttachRaster")));
    switch (answer.kind) {
    case exchange::AttachAnswer::Attached: return CadAttach::Attached;
    case exchange::AttachAnswer::AlreadyAttached: return CadAttach::AlreadyAttached;
    case exchange::AttachAnswer::Failed: return {CadAttach::RefusedByCad, answer.text};
    case exchange::AttachAnswer::NoAnswer: break;
    }
    // Silence is logged and counts as not attached.
    DebugLog(QStringLiteral("AttachRaster: no answer from the CAD for ") + ras.FilePath);
    return CadAttach::NotAttached;
}

// Attaches by running an AutoLISP program around the image command. Success is judged by the model
// space count with automation, and by the program's own answer without it.
CadAttach AttachByLisp(TRas& ras, bool fromWorldFile)
{
    if (fromWorldFile)
        ReadWorldFile(ras);
    const bool counted = CadLink().settings.useaxauto;
    // The count has to be taken before the program runs, since the test afterwards compares
    // against it. Without automation it stays -1 and is not used.
    const int32_t before = counted ? ModelSpaceCount() : -1;
    // The command sizes the height by the pixel count; the program then gives the image the record's.
    int w = ras.Width, h = ras.Height;
    // The image file is opened only when the record has no height. If that fails too, h becomes 0
    // and the row height below is 0.
    if (h <= 0 && !GetImageSize(ras.FilePath, w, h))
        h = 0;
    // Height of one pixel row in drawing units: dimx 500 over 1000 rows gives 0.5. The tests on h
    // and dimx keep it at 0 for an unknown size and prevent a division by zero.
    const double rowHeight = h > 0 && ras.dimx > 0 ? ras.dimx / h : 0;
    if (rowHeight <= 0)
        DebugLog(QStringLiteral("AttachRaster: the size of %1 is unknown, its height follows the width").arg(ras.FilePath));
    bool added = true;
    if (counted) {
        // With automation the drawing tells whether the command added the image.
        if (hookplane::RunLisp(AttachLisp(ras.FilePath, ras.y, ras.x, ras.dimy, ras.Rotation, rowHeight)) != 1)
            return CadAttach::NotAttached;
        // With no count from before there is nothing to compare, so the image is taken as added.
        // Otherwise the count must have grown: 41 then 42 is added, while 41 then 41, or 41 then
        // an unreadable -1, is not.
        added = before < 0 || ModelSpaceCount() > before;
    } else {
        // Without it the program answers, and a program the CAD did not load answers nothing.
        const std::optional<QStringList> answer = hookplane::RunAnsweringLisp(
            [&](const QString& file, const QString& marker) {
                return AttachLisp(ras.FilePath, ras.y, ras.x, ras.dimy, ras.Rotation, rowHeight, file, marker);
            },
            WithCadName("HookplaneconMsg", "Komunikacja z %s ..."));
        // No answer, an empty answer and a first line other than 1 all mean that no image was
        // added.
        added = answer && !answer->isEmpty() && answer->first().trimmed() == QLatin1String("1");
    }
    if (!added) {
        DebugLog(QStringLiteral("AttachRaster: the _-image command added no image for ") + ras.FilePath);
        return CadAttach::NotAttached;
    }
    return CadAttach::Attached;
}

// Removes a block definition that the DXF insertion left behind, by the object model or by a purge.
void RemoveLeftBlock(const QString& name)
{
    const CadLinkState& s = CadLink();
    try {
        // The index base has to be known before the last item is addressed: with 5 blocks the last
        // one is 4 when counting from 0 and 5 when counting from 1.
        hookplane::DetectModelSpaceBase();
        const Variant blocks = Get(s.connection.CadDocument, QStringLiteral("Blocks"));
        const Variant block =
            Call(blocks, QStringLiteral("Item"), {Variant(Get(blocks, QStringLiteral("Count")).toInt32() + s.facts.ModelSpaceIndexBase - 1)});
        // Just the last definition is looked at, and it is deleted only under the expected name,
        // so that a block of the drawing itself is not removed.
        if (Get(block, QStringLiteral("name")).toString() == name)
            Call(block, QStringLiteral("Delete"));
        // Also reached when the name differs. The purge below is for a CAD whose object model
        // raised an error.
        return;
    } catch (...) {
        LogCaught("RemoveLeftBlock");
    }
    // The purge is limited to blocks of this one name, and the final N declines the question about
    // verifying each name.
    hookplane::SendCadCommandEx(s.facts.CommandPrefix + QStringLiteral("_-purge\r_B\r") + name + QStringLiteral("\r_N\r"), false);
}

// Writes a DXF file that holds the image already placed, brings it into the drawing by Import or
// as an exploded block, and then checks by the item count that something arrived.
CadAttach AttachByDxf(TRas& ras, bool fromWorldFile)
{
    const CadLinkState& s = CadLink();
    const QString base = UniqueTempFileName();
    const QString dxf = base + QStringLiteral(".dxf");
    // Only the name with .dxf added is used from here on, so a file under the bare temporary name
    // is removed.
    QFile::remove(base);
    if (fromWorldFile)
        ReadWorldFile(ras);
    // The record's pixel size is used when both numbers are known, otherwise both are read from
    // the image file. The DXF is not written without a positive width and height.
    int w = ras.Width, h = ras.Height;
    if (w <= 0 || h <= 0)
        GetImageSize(ras.FilePath, w, h);
    QString error;
    if (w <= 0 || h <= 0 || !ExportRasterDxf(dxf, ras.FilePath, ras.y, ras.x, ras.dimy, ras.dimx, ras.Rotation, w, h, true, &error)) {
        DebugLog(QStringLiteral("AttachRaster: no DXF file for %1: %2").arg(ras.FilePath, error));
        QFile::remove(dxf);
        return CadAttach::NotAttached;
    }
    const os::FileGone removeDxf(dxf);
    // The DXF carries the image's real position, size and rotation, so it is brought in at 0, 0, 0
    // with scale 1. Any other values would move or scale the image a second time.
    const Variant origin = hookplane::MakeCadPoint(0, 0, 0);
    // Both counts must be taken before Import or the insertion changes the drawing.
    const int32_t before = ModelSpaceCount(), blocksBefore = BlockCount();
    CadAttach result = CadAttach::NotAttached;
    // This version skips Import and goes straight to the block insertion below, because the result
    // is still NotAttached.
    if (s.platform.CadVersion != cvProgeCad2013) {
        try {
            Call(s.connection.CadDocument, QStringLiteral("Import"), {Variant(dxf), origin, Variant(1.0)});
            result = CadAttach::Attached;
        } catch (...) {
            LogCaught("AttachByDxf: Import");
        }
    }
    if (result != CadAttach::Attached) {
        ResetActiveAngle();
        if (family::acad::Drawing().InsertCadBlock(0, 0, 0, 1, dxf) == CadAnswer::Done) {
            result = CadAttach::Attached;
            // The insertion gives a block reference. Exploding it leaves the image itself in the
            // model space, where NoteImageHandle can find it as the last item.
            hookplane::ExplodeLastEntity();
        }
    }
    // An Import or insertion that raised no error may still have added nothing, so an unchanged
    // count overrules it. Two unreadable counts are equal as well, -1 and -1, and also end as
    // NotAttached.
    if (ModelSpaceCount() == before)
        result = CadAttach::NotAttached;
    if (result == CadAttach::Attached) {
        IgnoringFailure("AttachByDxf: Regen", [&] { Call(s.connection.CadDocument, QStringLiteral("Regen"), {Variant(int32_t(0))}); });
        // Drops the handle of an earlier image. AttachRaster notes the new one after this route
        // returns.
        ras.AcHandle.clear();
    }
    // The definition left by the insertion is expected under the DXF file's name without its
    // extension. This runs for a failed attach too.
    if (BlockCount() > blocksBefore)
        RemoveLeftBlock(FileNameNoExt(dxf));
    return result;
}

// AcHandle := the handle of the model space's last item when it is an image, else empty.
void NoteImageHandle(TRas& ras)
{
    ras.AcHandle.clear();
    try {
        const CadLinkState& s = CadLink();
        hookplane::DetectModelSpaceBase();
        const Variant space = Get(s.connection.CadDocument, QStringLiteral("ModelSpace"));
        const Variant last =
            Call(space, QStringLiteral("Item"), {Variant(Get(space, QStringLiteral("Count")).toInt32() + s.facts.ModelSpaceIndexBase - 1)});
        // The kind is looked up under two property names, ObjectName and EntityName, since the
        // CADs of these families differ in which they offer.
        const QString kind = hookplane::EntityKindName(last, QStringLiteral("ObjectName"), QStringLiteral("EntityName"), "NoteImageHandle");
        if (kind.contains(QLatin1String("Raster")) || kind.contains(QLatin1String("Image")))
            ras.AcHandle = Get(last, QStringLiteral("Handle")).toString();
    } catch (...) {
        LogCaught("NoteImageHandle");
    }
}

// The scale matrix as a 4 x 4 array when the CAD's library cannot make one.
Variant ScaleMatrix(double sx, double sy)
{
    VariantArray m({{0, 4}, {0, 4}});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.at({r, c}) = Variant(0.0);
    // The diagonal carries the factors and all else is zero: with sx 200 and sy 100 the point 1,
    // 0.5 goes to 200, 50. Z keeps its scale.
    m.at({0, 0}) = Variant(sx);
    m.at({1, 1}) = Variant(sy);
    m.at({2, 2}) = Variant(1.0);
    m.at({3, 3}) = Variant(1.0);
    return Variant(m);
}

// Adds the image at the drawing's origin with scale 1 and no rotation, then scales, rotates and
// moves it into place. The true size can be computed only once the CAD has told the size of the
// image it added.
CadAttach AttachByAutomation(TRas& ras, bool fromWorldFile)
{
    const CadLinkState& s = CadLink();
    Variant target;
    if (fromWorldFile) {
        if (ras.Width <= 0 || ras.Height <= 0)
            ras.Width = ras.Height = 1;
        ReadWorldFile(ras);
    } else {
        target = hookplane::MakeCadPoint(ras.y, ras.x, 0);
    }
    const Variant origin = hookplane::MakeCadPoint(0, 0, 0);
    const automation::Args add{Variant(ras.FilePath), origin, Variant(1.0), Variant(0.0)};
    Variant image;
    try {
        image = Call(s.connection.CadModelSpace, QStringLiteral("AddImage"), add);
    } catch (...) {
        LogCaught("AttachByAutomation: AddImage");
        try {
            // Some CADs of these families offer the same call as AddRaster, so it is tried with
            // the same arguments before giving up.
            image = Call(s.connection.CadModelSpace, QStringLiteral("AddRaster"), add);
        } catch (...) {
            DebugLog(QStringLiteral("AttachRaster: the CAD added no image for ") + ras.FilePath);
            ras.AcHandle.clear();
            return CadAttach::NotAttached;
        }
    }
    automation::TryPut(image, QStringLiteral("ClippingEnabled"), Variant(false));
    try {
        if (fromWorldFile) {
            ras.Width = static_cast<int32_t>(Get(image, QStringLiteral("Width")).toDouble());
            ras.Height = static_cast<int32_t>(Get(image, QStringLiteral("Height")).toDouble());
            // With point objects, equal counts are not accepted as the pixel size, and both are
            // set to 0 before the world file is read.
            if (s.facts.IcadPointObjects && ras.Width == ras.Height)
                ras.Width = ras.Height = 0;
            ReadWorldFile(ras);
            // The target has to wait for the second reading, which works with the CAD's pixel
            // counts. Without a world file it was set at the start.
            target = hookplane::MakeCadPoint(ras.y, ras.x, 0);
        }
        // Both routes scale by the same factors (the CAD's own matrix or ours).
        const double sx = ras.dimy / Get(image, QStringLiteral("ImageWidth")).toDouble();
        const double sy = ras.dimx / Get(image, QStringLiteral("ImageHeight")).toDouble();
        Variant matrix;
        try {
            matrix = Call(Get(s.connection.CadApplication, QStringLiteral("Library")), QStringLiteral("CreateScaleMatrix"),
                          {Variant(sx), Variant(sy), Variant(1.0)});
        } catch (...) {
            LogCaught("AttachByAutomation: Library");
            matrix = ScaleMatrix(sx, sy);
        }
        Call(image, QStringLiteral("TransformBy"), {matrix});
        // The corner is read after the scaling. Rotating about it leaves it where it is, so the
        // same point then serves as the start of the move to the target.
        const Variant point = Get(image, QStringLiteral("Origin"));
        Call(image, QStringLiteral("Rotate"), {point, Variant(ras.Rotation)});
        Call(image, QStringLiteral("Move"), {point, target});
        automation::TryPut(image, QStringLiteral("Transparency"), Variant(true));
        Call(image, QStringLiteral("Update"));
        if (s.platform.CadName == QLatin1String("ZwCAD"))
            Call(s.connection.CadDocument, QStringLiteral("Regen"), {Variant(int32_t(0))});
        return CadAttach::Attached;
    } catch (...) {
        DebugLog(QStringLiteral("AttachRaster: the image of %1 could not be placed").arg(ras.FilePath));
        ras.AcHandle.clear();
        return CadAttach::NotAttached;
    }
}

} // namespace

// Attached means here only that the world file was found; nothing is attached yet.
CadAttach Rasters::CheckWorldFile(TRas& ras)
{
    // The CAD reads the world file, which must lie beside the raster.
    return WorldFileMissing(ras, false) ? CadAttach::NoWorldFile : CadAttach::Attached;
}

// Picks one of the four routes by settings, CAD family and version, and afterwards notes the
// handle of the new image.
CadAttachAnswer Rasters::AttachRaster(PRas ras, bool fromWorldFile)
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadAcadR14)
        return CadAttach::NoOperation;
    // The path is put into the text of commands and programs, so one that cannot be quoted is
    // refused before any route starts.
    if (!hookplane::QuotablePath(ras->FilePath))
        return CadAttach::NotAttached;
    // Opening the link fetched the CAD's objects; the link open already holds them.
    CadLinkScope link;
    if (s.settings.useaxauto && !s.connection.CadConnected)
        return CadAttach::NotAttached;
    const bool icad = s.platform.CadType == cadIcad;
    const int32_t v = s.platform.CadVersion;
    CadAttachAnswer result;
    // AutoCAD with automation goes to AttachByAutomation even when the macro is preferred. Without
    // automation the macro is used if enabled, except for the listed IntelliCAD versions, which
    // fall to AutoLISP. IntelliCAD with automation takes the DXF route if that is set, apart from
    // cvZwCad2010, which gets AutoLISP.
    if (s.settings.hpUseVbaMacro && (s.settings.hpPreferVbaMacro || !s.settings.useaxauto) && !(s.platform.CadType == cadAcad && s.settings.useaxauto) &&
        !(icad && (v == cvZwCad2010 || v == cvProgeCad2010 || v == cvProgeCad2013 || v == cvGstarCad2012)))
        result = AttachByVba(*ras, fromWorldFile);
    else if (!s.settings.useaxauto || (icad && v == cvZwCad2010))
        result = AttachByLisp(*ras, fromWorldFile);
    else if (icad && s.settings.icadUseDXF)
        result = AttachByDxf(*ras, fromWorldFile);
    else
        result = AttachByAutomation(*ras, fromWorldFile);
    // For AlreadyAttached the record keeps its handle, because the last item of the model space
    // need not be this image.
    if (result.kind == CadAttach::Attached && s.settings.useaxauto)
        NoteImageHandle(*ras);
    return result;
}

CadAnswer Rasters::PickRaster(CadRasterPick& picked)
{
    const std::optional<CadRasterPick> pick = exchange::PickRasterByMacro(CoreCadConnection());
    // Without a pick the caller's value stays untouched.
    if (!pick)
        return CadAnswer::NotDone;
    picked = *pick;
    return CadAnswer::Done;
}

} // namespace family::acad
