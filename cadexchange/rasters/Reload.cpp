/*
 * Runs the one reload of a raster whose file was edited, over whichever family's port object it is
 * called on. ReloadRaster decides first whether the CAD has to let go of the file, then has
 * ReplaceRasterFile write it, and last brings the raster back by undo, by a new attach or by a
 * refresh in place. The look of an AutoCAD entity is read before any detach and put back after
 * each new attach, since the new entity does not carry it. Steps that talk to the CAD are mostly
 * wrapped so that their failure does not stop the reload.
 */
#include "cadexchange/rasters/Reload.h"

#include "cadexchange/RasterFileReplace.h"
#include "cadexchange/RasterPortCalls.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadConnect.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadLisp.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/drawing/Parameters.h"
#include "cadlink/texts/CadTexts.h"
#include "core/VtWindowsTools.h"
#include "core/vtDebug.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/LogCaught.h"

#include <QDateTime>
#include <QFileInfo>

namespace family {

namespace {

// Ends the command text and Lisp sent to the AutoCAD family; the MicroStation keyins go without
// it.
const QString kCr = QStringLiteral("\r");

bool IsUstn(int32_t type)
{
    return type == cadUstn7 || type == cadUstn8;
}

// Upper case makes the comparison ignore case: "map.tif" and "map.TIF" both give "TIF". Only the
// part after the last dot counts.
QString UpperSuffix(const QString& path)
{
    return QFileInfo(path).suffix().toUpper();
}

// The entity's layer, line type, colour and lineweight, kept across a new attach.
struct EntityLook {
    // True only when all four values were read; RestoreLook writes nothing otherwise.
    bool read = false;
    Variant layer, lineType, color, lineweight;
};

// Reads by handle, so the entity must still be in the drawing.
EntityLook ReadLook(const QString& handle)
{
    EntityLook look;
    IgnoringFailure("CadReloadRaster: reading the entity's look", [&] {
        const CadObject entity = hookplane::ElementFromId(handle);
        look.layer = automation::Get(entity, QStringLiteral("Layer"));
        look.lineType = automation::Get(entity, QStringLiteral("LineType"));
        look.color = automation::Get(entity, QStringLiteral("color"));
        look.lineweight = automation::Get(entity, QStringLiteral("Lineweight"));
        // Set last: an error in any read above leaves it false, and no half-read look is written
        // to a new entity.
        look.read = true;
    });
    return look;
}

// The handle is that of the newly attached entity. A failing property ends the block, so the ones
// after it and the Update are skipped, while the reload continues.
void RestoreLook(const EntityLook& look, const QString& handle)
{
    if (!look.read)
        return;
    IgnoringFailure("CadReloadRaster: restoring the entity's look", [&] {
        const CadObject entity = hookplane::ElementFromId(handle);
        automation::Put(entity, QStringLiteral("Layer"), look.layer);
        automation::Put(entity, QStringLiteral("LineType"), look.lineType);
        automation::Put(entity, QStringLiteral("color"), look.color);
        automation::Put(entity, QStringLiteral("Lineweight"), look.lineweight);
        automation::Call(entity, QStringLiteral("Update"));
    });
}

// A command of the reload's undo steps; the reload goes on without it.
void Command(const QString& command)
{
    IgnoringFailure("CadReloadRaster: sending a command", [&] { hookplane::SendCadCommandEx(command, false); });
}

// The raster attached again, its answer kept for the reload's caller to show.
void Attach(CadRastersPort& family, PRas ras, const EntityLook& look, bool writeWorldFile, QList<CadReattach>& reattached)
{
    // A world file that could not be prepared is only noted for the caller; the attach is tried
    // all the same.
    CadReattach reattach;
    reattach.worldFileFailed = !PreparedForAttach(*ras, {.writeWorldFile = writeWorldFile});
    reattach.answer = AttachThroughPort(family, *ras, false);
    if (reattach.answer.kind != CadAttach::Attached)
        DebugLog(QStringLiteral("CadReloadRaster: %1 not attached again").arg(ras->FilePath));
    reattached << reattach;
    // The handle is taken from the record after the attach, so one the route has noted there is
    // the one used.
    RestoreLook(look, ras->AcHandle);
}

// The AutoCAD family's picture of a file replaced under its eyes: the image definition read again, with
// the file's last-write time made new for the read and then set back.
void RefreshAcadImage(CadRastersPort& family, PRas ras, const EntityLook& look, bool writeWorldFile,
                      QList<CadReattach>& reattached)
{
    const CadLinkState& s = CadLink();
    QString name;
    // The image name can be read only through automation. Without it the name stays empty, which
    // leads to the detach and new attach below.
    if (s.settings.useaxauto)
        IgnoringFailure("CadReloadRaster: reading the image name", [&] { name = automation::Get(hookplane::ElementFromId(ras->AcHandle), QStringLiteral("name")).toString(); });
    QDateTime created, accessed, written;
    const bool timesRead = GetFileTimes(ras->FilePath, created, accessed, written);
    SetFileDate(ras->FilePath, QDateTime::currentDateTime());
    // An empty list stands for two cases: no name was read, or this CAD and version have no reload
    // program.
    const QStringList lisp = name.isEmpty() ? QStringList() : ImageReloadLisp(s.platform.CadName, s.platform.CadVersion, s.platform.CadVersionNumber, name);
    if (lisp.isEmpty()) {
        DetachThroughPort(family, *ras);
        Attach(family, ras, look, writeWorldFile, reattached);
    } else {
        // Comes before the programs, which call imgloadstat on this CAD.
        if (s.platform.CadName == u"Bricscad")
            IgnoringFailure("CadReloadRaster: loading the image library", [&] { family.LoadImgDetach(); });
        // Each program has its own guard, so a failed first one does not keep the second from
        // running.
        for (const QString& program : lisp)
            IgnoringFailure("CadReloadRaster: reloading the image", [&] { hookplane::RunLisp(program); });
    }
    // Without times read, `written` holds no date to set back, and the file keeps the new one.
    if (timesRead)
        SetFileDate(ras->FilePath, written);
}

} // namespace

// The name goes in just as LispString returns it, with no quotes added here. The order of the
// programs matters where there are two: unload before reload, or load state 0 before 1.
QStringList ImageReloadLisp(const QString& cadName, int cadVersion, float cadVersionNumber, const QString& imageName)
{
    const QString name = cadtext::LispString(imageName);
    const auto image = [&](const char* option) {
        return QStringLiteral("(command \"_-image\" \"%1\" %2)\r").arg(QLatin1String(option), name);
    };
    if (cadName == u"GStarCAD" || cadName == u"AutoCAD" || cadName == u"ZwCAD")
        return {image("_r")};
    if (cadName == u"GstarCAD" && (cadVersion == cvGstarCad2010 || cadVersion == cvGstarCad2012))
        return {image("_u"), image("_r")};
    // Version 21 gets the two programs, 22 gets the empty list and so a detach and attach. A
    // version of 0 also counts as below 22, which is why ReloadRaster asks for an unread version
    // first.
    if (cadName == u"Bricscad" && cadVersionNumber < 22)
        return {QStringLiteral("(imgloadstat (strcase %1) 0)\r").arg(name), QStringLiteral("(imgloadstat (strcase %1) 1)\r").arg(name)};
    return {};
}

// A null record answers NotWritten. The answer tells what happened to the file; how the attaches
// went is told only by `reattached`, which gets one entry for each attach made here.
CadReload FamilyRasters::ReloadRaster(PRas ras, const QString& newFile, bool saveAsNew, bool allowAbort, bool writeWorldFile,
                                      QList<CadReattach>& reattached)
{
    if (!ras)
        return CadReload::NotWritten;
    const CadLinkScope link;
    const CadLinkState& s = CadLink();
    // Handle and path are kept from before the detach and the file change, as both may alter the
    // record. The path later tells whether the raster got another file, the handle is put back
    // after an undo.
    const QString oldHandle = ras->AcHandle;
    const QString oldPath = ras->FilePath;
    if (s.platform.CadName == u"Bricscad" && s.platform.CadVersionNumber == 0)
        IgnoringFailure("CadReloadRaster: reading the CAD's version", [] { hookplane::GetCadVersion(); });
    const int32_t type = s.platform.CadType;

    // The CAD lets go of the file when it holds it, when the raster gets another file, or when it cannot
    // be told to read the same file again.
    bool detach = (IsFileLocked(ras->FilePath) && QFileInfo::exists(ras->FilePath)) || saveAsNew || !s.settings.useaxauto;
    // A new file "a.png" for "a.tif" forces a detach, "b.TIF" for "a.tif" does not.
    if (!newFile.isEmpty() && UpperSuffix(newFile) != UpperSuffix(ras->FilePath))
        detach = true;
    // Has to come before the detach, while the old handle still leads to an entity.
    const EntityLook look = IsAcadFamily(type) && s.settings.useaxauto ? ReadLook(ras->AcHandle) : EntityLook();
    if (detach) {
        if (IsUstn(type)) {
            // The mark is set before the detach, so that undoing to it takes back the detach and
            // nothing the user did earlier.
            Command(QStringLiteral("Mark"));
            hookplane::SwitchDrawingMode(true, &CoreCadConnection());
            DetachThroughPort(*this, *ras);
            hookplane::SwitchDrawingMode(false, &CoreCadConnection());
        } else {
            if (IsAcadFamily(type))
                Command(QStringLiteral("_Undo _Mark") + kCr);
            DetachThroughPort(*this, *ras);
        }
    }

    const int result = ReplaceRasterFile(*ras, newFile, saveAsNew, allowAbort);

    // The raster comes back on every path: with its new file, or undone to the mark with the file it had.
    if (ras->FilePath != oldPath) {
        // A raster still in the drawing would stay beside the new one, showing a file that may be gone.
        if (!detach) {
            // The record holds the old path for the length of this detach, because that is the
            // file the raster in the drawing shows. The new path must be back before the attach.
            const QString written = ras->FilePath;
            ras->FilePath = oldPath;
            DetachThroughPort(*this, *ras);
            ras->FilePath = written;
        }
        Attach(*this, ras, look, writeWorldFile, reattached);
    } else if (detach) {
        if (IsUstn(type) || IsAcadFamily(type)) {
            // Only the AutoCAD command gets the carriage return, as the addition binds tighter
            // than the choice. The undo brings back the original entity, hence its old handle; the
            // other CADs had no mark set and attach anew.
            Command(IsUstn(type) ? QStringLiteral("Undo Mark") : QStringLiteral("_Undo _Back") + kCr);
            ras->AcHandle = oldHandle;
        } else {
            Attach(*this, ras, look, writeWorldFile, reattached);
        }
    }

    // Showing new content applies only when the file was written. V8 redraws in any case; the
    // AutoCAD family and the other CADs need a step here only if the raster was not detached
    // above, and V7 has none.
    if (result == reload::Written) {
        if (type == cadUstn8)
            GuardedCadCall("CadRedrawRaster", CadAnswer::NotDone, [&] { return RedrawRaster(ras); });
        else if (IsAcadFamily(type) && !detach)
            RefreshAcadImage(*this, ras, look, writeWorldFile, reattached);
        else if (!IsUstn(type) && !IsAcadFamily(type) && !detach) {
            DetachThroughPort(*this, *ras);
            Attach(*this, ras, look, writeWorldFile, reattached);
        }
    }
    return ReloadOf(result);
}

} // namespace family
