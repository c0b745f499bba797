// Detaching a raster in the AutoCAD family (VBA project, AutoLISP, automation) and the IntelliCAD
// family (automation with the image command and the image dictionary).
#include "cadexchange/CommandLineMarker.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "cadexchange/rasters/AcadPrograms.h"
#include "cadexchange/rasters/AcadRasters.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadLisp.h"
#include "cadlink/CadVersionCodes.h"
#include "calibration/RasterRecord.h"
#include "core/MyUtls.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Try.h"
#include "platform/os/LogCaught.h"

#include <array>

namespace family::acad {

namespace {

using automation::Call;
using automation::Get;

const QString kImageClass = QStringLiteral("AcDbRasterImage");

// The image of the record: by its handle, else the last image of the model space with its saved file.
Variant FindImage(TRas& ras)
{
    const CadLinkState& s = CadLink();
    // The handle is the quick way, but it counts only if it leads to a raster image. An object of
    // another class falls through to the search by file.
    if (!ras.AcHandle.isEmpty()) {
        try {
            const Variant object = Call(s.connection.CadDocument, QStringLiteral("HandleToObject"), {Variant(ras.AcHandle)});
            if (Get(object, QStringLiteral("ObjectName")).toString() == kImageClass)
                return object;
        } catch (...) {
            LogCaught("FindImage");
            // A handle the CAD cannot resolve is dropped, so later calls go straight to the
            // search.
            ras.AcHandle.clear();
        }
    }
    const Variant space = Get(s.connection.CadDocument, QStringLiteral("ModelSpace"));
    // Runs from the newest item down, so of several images with the same file the one added last
    // is found.
    for (int32_t i = Get(space, QStringLiteral("Count")).toInt32() - 1; i >= 0; --i) {
        const Variant item = Call(space, QStringLiteral("Item"), {Variant(i)});
        if (Get(item, QStringLiteral("ObjectName")).toString() == kImageClass &&
            Get(item, QStringLiteral("ImageFile")).toString() == ras.SavedFilePath)
            return item;
    }
    // An empty value tells the caller that no image matched.
    return {};
}

// Detaches by macro or AutoLISP when automation is off or the macro is preferred, and through the
// object model otherwise. Bricscad takes the object model in either case.
bool DetachInAcad(TRas& ras)
{
    const CadLinkState& s = CadLink();
    if ((s.settings.hpPreferVbaMacro || !s.settings.useaxauto) && s.platform.CadName != QLatin1String("Bricscad")) {
        if (s.settings.hpUseVbaMacro) {
            if (!hookplane::QuotablePath(ras.SavedFilePath))
                return false;
            exchange::RunMarkerExchange(exchange::AcadDetachRequest(ras.SavedFilePath), QStringLiteral("ThisDrawing.DetachRaster"));
            return true;
        }
        // AutoLISP has no object to ask, so the image is addressed by its file name without folder
        // and extension.
        const QString name = FileNameNoExt(ras.FilePath);
        // The caller may replace the file next: the CAD has to have let go of it, which it has once the
        // command line has run what came after the call.
        return hookplane::QuotablePath(name) && hookplane::RunLisp(DetachLisp(name)) == 1 &&
               exchange::CommandLineRan("DetachRaster", "the image command");
    }
    if (hookplane::AcquireCadObjects() < 1)
        return false;
    const Variant object = FindImage(ras);
    if (object.isEmpty())
        return false;
    // The name has to be read while the object still exists, since the definition is removed under
    // it before the object is deleted.
    const QString name = Get(object, QStringLiteral("name")).toString();
    if (!hookplane::QuotablePath(name))
        return false;
    bool definitionGone = false;
    // Here the definition is deleted from the image dictionary directly. If that raises an error,
    // the detach command below is sent as for the other versions.
    if (s.platform.CadVersion == cvAcadLt) {
        try {
            const Variant dict = Call(Get(s.connection.CadDocument, QStringLiteral("Dictionaries")), QStringLiteral("Item"),
                                      {Variant(QStringLiteral("ACAD_IMAGE_DICT"))});
            Call(Call(dict, QStringLiteral("Item"), {Variant(name)}), QStringLiteral("Delete"));
            definitionGone = true;
        } catch (...) {
            LogCaught("DetachInAcad");
        }
    }
    if (!definitionGone)
        hookplane::SendCadCommandEx(DetachCommand(name), false);
    // The definition goes first and the image entity after it. The command may already have taken
    // the entity along, so this is only an attempt.
    automation::TryCall(object, QStringLiteral("Delete"));
    ras.AcHandle.clear();
    return true;
}

bool DetachInIcad(TRas& ras)
{
    const CadLinkState& s = CadLink();
    if (hookplane::AcquireCadObjects() != 1) {
        // Without the CAD's objects the handle cannot be checked, so it is not kept.
        ras.AcHandle.clear();
        return false;
    }
    Variant object;
    if (!ras.AcHandle.isEmpty()) {
        try {
            object = Call(s.connection.CadDocument, QStringLiteral("HandleToObject"), {Variant(ras.AcHandle)});
            const QString kind = Get(object, QStringLiteral("EntityName")).toString();
            // From here on a handle that is still set means that object is an image of the
            // drawing. The steps below rely on this when they test AcHandle.
            if (object.isEmpty() || (!kind.contains(QLatin1String("Raster")) && !kind.contains(QLatin1String("Image"))))
                ras.AcHandle.clear();
        } catch (...) {
            LogCaught("DetachInIcad");
            ras.AcHandle.clear();
        }
    }
    // The file name serves as the image's name unless the object can give its own.
    QString name = FileNameNoExt(ras.FilePath);
    if (!ras.AcHandle.isEmpty()) {
        IgnoringFailure("DetachInIcad: name", [&] { name = Get(object, QStringLiteral("name")).toString(); });
    }
    if (!hookplane::QuotablePath(name))
        return false;
    // For these versions, and for GStarCAD by name, the detach command goes first and the entity
    // is deleted after it. The others delete the entity first and need the command only when that
    // did not work.
    static constexpr std::array kCommandFirst{213, 214, 215, 216, 222, 223, 237, 260};
    if (std::find(kCommandFirst.begin(), kCommandFirst.end(), s.platform.CadVersion) == kCommandFirst.end() &&
        s.platform.CadName != QLatin1String("GStarCAD")) {
        bool deleted = false;
        if (!ras.AcHandle.isEmpty()) {
            try {
                Call(object, QStringLiteral("Delete"));
                deleted = true;
            } catch (...) {
                LogCaught("DetachInIcad: Delete");
            }
        }
        if (!deleted)
            hookplane::SendCadCommandEx(DetachCommand(name), false);
        // Deleting the entity does not remove its definition, so the name is taken out of the
        // image dictionary too, whichever way the entity went.
        hookplane::RunLisp(DictRemoveLisp(name));
    } else {
        hookplane::SendCadCommandEx(DetachCommand(name), false);
        if (!ras.AcHandle.isEmpty()) {
            // The object is fetched again by its handle, since the command has run in between. An
            // error is ignored, because the command may have removed the image already.
            IgnoringFailure("DetachInIcad: HandleToObject", [&] { Call(Call(s.connection.CadDocument, QStringLiteral("HandleToObject"), {Variant(ras.AcHandle)}), QStringLiteral("Delete")); });
        }
    }
    // The handle is cleared before the redraw, so the record holds no dead handle even if Regen
    // fails.
    if (!ras.AcHandle.isEmpty()) {
        ras.AcHandle.clear();
        IgnoringFailure("DetachInIcad: Regen", [&] { Call(s.connection.CadDocument, QStringLiteral("Regen"), {Variant(int32_t(0))}); });
    }
    return true;
}

} // namespace

// Makes sure the record has a saved path, which FindImage and the macro go by, and then hands over
// to the routine of the CAD's family.
CadAnswer Rasters::DetachRaster(PRas ras)
{
    const int32_t type = CadLink().platform.CadType;
    if (type == cadAcadR14)
        return CadAnswer::NoOperation;
    // The automation attach leaves the saved path empty: the CAD holds the record's own file.
    if (ras->SavedFilePath.isEmpty())
        ras->SavedFilePath = ras->FilePath;
    // Opened before either routine runs and held until its result is in, since both talk to the
    // CAD.
    CadLinkScope link;
    return (type == cadIcad ? DetachInIcad(*ras) : DetachInAcad(*ras)) ? CadAnswer::Done : CadAnswer::NotDone;
}

} // namespace family::acad
