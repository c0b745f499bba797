// The AutoCAD and IntelliCAD families' rasters read from the drawing: the listing through AutoLISP and
// the object model, and one image's placement by its handle.
#include "cadexchange/RasterExchangeFiles.h"
#include "cadexchange/rasters/AcadPrograms.h"
#include "cadexchange/rasters/AcadRasters.h"

#include "cadlink/CadLinkScope.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadLisp.h"
#include "cadlink/drawing/Elements.h"
#include "calibration/RasterRecord.h"
#include "core/MyUtls.h"
#include "core/VtGeometry.h"
#include "core/MessageText.h"
#include "core/FileWait.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"

#include <QFile>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

namespace family::acad {

namespace {

using automation::Call;
using automation::Get;

// The image's insertion corner: y easting, x northing (a point object with IcadPointObjects, else an array).
void ReadImageOrigin(const Variant& image, double& y, double& x)
{
    double z = 0;
    y = x = 0;
    IgnoringFailure("ReadImageOrigin: Origin", [&] { hookplane::ReadCadPoint(Get(image, QStringLiteral("Origin")), y, x, z); });
}

QString ListingCaption()
{
    return TranslateMsg(QStringLiteral("msg48"), QStringLiteral("Generowanie listy rastrów..."));
}

// Size and rotation from the pixel vectors, or from the object when the U vector is (0, 0).
void SizeOf(const ImageVectors& v, const Variant& object, double& dimy, double& dimx, double& rotation)
{
    if (v.ux != 0 || v.uy != 0) {
        dimy = std::sqrt(v.ux * v.ux + v.uy * v.uy) * v.w;
        dimx = std::sqrt(v.vx * v.vx + v.vy * v.vy) * v.h;
        rotation = ArcTangent2(v.uy, v.ux);
        return;
    }
    dimy = Get(object, QStringLiteral("ImageWidth")).toDouble();
    dimx = Get(object, QStringLiteral("ImageHeight")).toDouble();
    try {
        rotation = Get(object, QStringLiteral("Rotation")).toDouble();
    } catch (...) {
        LogCaught("SizeOf: Rotation");
        rotation = 0;
    }
}

// The file in the drawing's folder when the CAD's path is gone and the drawing's folder holds it.
QString FileBesideDrawing(const QString& path)
{
    try {
        const QString drawing = Get(CadLink().connection.CadDocument, QStringLiteral("FullName")).toString();
        const qsizetype cut = std::max(drawing.lastIndexOf(QLatin1Char('\\')), drawing.lastIndexOf(QLatin1Char('/')));
        const qsizetype name = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
        if (cut < 0)
            return {};
        const QString candidate = drawing.left(cut + 1) + path.mid(name + 1);
        return QFile::exists(candidate) ? candidate : QString();
    } catch (...) {
        LogCaught("FileBesideDrawing: FullName");
        return {};
    }
}

// The record of a listed image: from its object, or from the placed listing alone when the link has no
// document object.
std::unique_ptr<TRas> RecordOf(const ImageVectors& v, int listed)
{
    if (v.placed && v.ux == 0 && v.uy == 0)
        throw std::runtime_error("no pixel vectors");
    const Variant object = v.placed ? Variant() : Call(CadLink().connection.CadDocument, QStringLiteral("HandleToObject"), {Variant(v.handle)});
    auto ras = std::make_unique<TRas>();
    ras->AcHandle = v.handle;
    ras->Height = static_cast<int32_t>(std::lround(v.h));
    ras->Width = static_cast<int32_t>(std::lround(v.w));
    SizeOf(v, object, ras->dimy, ras->dimx, ras->Rotation);
    ras->Afinity = 0;
    ras->FilePath = v.placed ? v.file : Get(object, QStringLiteral("ImageFile")).toString();
    ras->SavedFilePath = ras->FilePath;
    if (ras->FilePath.isEmpty())
        ras->FilePath = QStringLiteral("icad error - temp raster name ") + QString::number(listed);
    else if (!v.placed && !QFile::exists(ras->FilePath))
        if (const QString beside = FileBesideDrawing(ras->FilePath); !beside.isEmpty())
            ras->FilePath = beside;
    if (v.placed) {
        ras->y = v.x0;
        ras->x = v.y0;
    } else {
        ReadImageOrigin(object, ras->y, ras->x);
    }
    ras->PresentInDrawing = true;
    return ras;
}

} // namespace

CadAnswer Rasters::ListDrawingRasters(QList<PRas>& drawing)
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadAcadR14)
        return CadAnswer::NoOperation;
    CadLinkScope link;
    if (!s.connection.CadConnected)
        return CadAnswer::NotDone; // the connection has told that no CAD runs
    if (s.settings.useaxauto) {
        if (hookplane::AcquireCadObjects() <= 0)
            return CadAnswer::NotDone;
        try {
            if (Get(s.connection.CadModelSpace, QStringLiteral("Count")).toInt32() == 0)
                return CadAnswer::NotDone;
        } catch (...) {
            LogCaught("ListDrawingRasters: Count");
        }
    }
    // Without automation (AutoCAD over DDE) there is no document object to ask for the file and corner:
    // the listing prints them.
    const std::optional<QStringList> lines =
        hookplane::RunAnsweringLisp(s.settings.useaxauto ? ListingLisp : PlacedListingLisp, ListingCaption());
    QString dropped;
    const QList<ImageVectors> images = lines ? ReadImageList(*lines, &dropped, !s.settings.useaxauto) : QList<ImageVectors>();
    if (!dropped.isEmpty())
        DebugLog(QStringLiteral("Raster list: entries left out, incomplete or with a number that is not one: ") + dropped);
    for (const ImageVectors& v : images) {
        if (v.handle.isEmpty() || std::any_of(drawing.begin(), drawing.end(), [&](PRas r) { return r->AcHandle == v.handle; }))
            continue;
        try {
            drawing.append(RecordOf(v, static_cast<int>(drawing.size())).release());
        } catch (...) {
            DebugLog(QStringLiteral("Raster list: the image %1 could not be read").arg(v.handle));
        }
    }
    return CadAnswer::Done;
}

CadAnswer Rasters::ReadRasterByHandle(const QString& handle, CadRasterPlacement& p)
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadAcadR14 || !s.settings.useaxauto)
        return CadAnswer::NoOperation;
    CadLinkScope link;
    if (hookplane::AcquireCadObjects() < 1)
        return CadAnswer::NotDone;
    const Variant object = Call(s.connection.CadDocument, QStringLiteral("HandleToObject"), {Variant(handle)});
    p.FilePath = p.SavedFilePath = Get(object, QStringLiteral("ImageFile")).toString();
    ReadImageOrigin(object, p.y, p.x);
    p.Afinity = 0;
    if (s.platform.CadType == cadAcad) {
        p.dimx = Get(object, QStringLiteral("ImageHeight")).toDouble();
        p.dimy = Get(object, QStringLiteral("ImageWidth")).toDouble();
        p.Rotation = Get(object, QStringLiteral("Rotation")).toDouble();
        return CadAnswer::Done;
    }
    const std::optional<QStringList> lines =
        hookplane::RunAnsweringLisp([&](const QString& answer, const QString& marker) { return PlacementLisp(answer, marker, handle); },
                                    ListingCaption());
    const std::optional<ImageVectors> v = lines ? ReadImageVectors(*lines) : std::nullopt;
    if (!v)
        return CadAnswer::NotDone;
    SizeOf(*v, object, p.dimy, p.dimx, p.Rotation);
    return CadAnswer::Done;
}

} // namespace family::acad
