#include "cadexchange/CadRasters.h"
#include "cadexchange/RastersServiceCall.h"

#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/CadMessages.h"
#include "cadlink/texts/CadTexts.h"
#include "calibration/RasCadLink.h"
#include "calibration/WorldFile.h"
#include "core/MessageText.h"
#include "core/vtDebug.h"
#include "platform/automation/Transport.h"
#include "platform/os/LogCaught.h"


namespace {

// The rasters port after the first initialisation, when a CAD is connected.
CadRastersPort* ConnectedBackend()
{
    EnsureCadInit();
    return ConnectedCadRasters();
}

void FreeAll(QList<PRas>& records)
{
    for (PRas& r : records)
        FreeRas(r);
    records.clear();
}

bool Matches(const TRas& drawn, const TRas& old)
{
    return drawn.FilePath == old.FilePath && (drawn.AcHandle == old.AcHandle || SameGeoref(drawn, old));
}

} // namespace

void InstallRasterCadLink()
{
    TRasCadLink link;
    link.IcadPointObjectsConnected = [] {
        const CadLinkState& s = CadLink();
        return s.platform.CadType == cadIcad && s.facts.IcadPointObjects;
    };
    SetRasCadLink(std::move(link));
}

void MergeRasterList(QList<PRas>& list, QList<PRas>& drawing)
{
    for (qsizetype i = drawing.size() - 1; i >= 0; --i) {
        for (qsizetype j = list.size() - 1; j >= 0; --j) {
            PRas old = list[j];
            if (!old || !drawing[i] || !Matches(*drawing[i], *old))
                continue;
            CopyGeoref(*drawing[i], *old);
            old->AcHandle = drawing[i]->AcHandle;
            old->PresentInDrawing = true;
            FreeRas(drawing[i]);
            drawing[i] = old;
            list.removeAt(j);
            break;
        }
    }
    list.append(drawing);
    drawing.clear();
}

int CadReadRasterList(QList<PRas>& list)
{
    for (PRas r : list)
        if (r)
            r->PresentInDrawing = false;
    QList<PRas> drawing;
    const int result = CallRastersPort("CadReadRasterList", [&](CadRastersPort& port) { return port.ListDrawingRasters(drawing); });
    if (result == crDone)
        MergeRasterList(list, drawing);
    FreeAll(drawing);
    return result;
}

CadAttachAnswer AttachRasterAnswer(PRas Ras, CadAttachOptions options)
{
    if (!Ras)
        return CadAttach::NotAttached;
    PrepareAttach(*Ras, options);
    CadRastersPort* backend = ConnectedBackend();
    if (!backend)
        return CadAttach::NoOperation;
    if (options.fromWorldFile) {
        const CadAttach rule = GuardedCadCall("CadAttachRaster", CadAttach::NotAttached, [&] { return backend->CheckWorldFile(*Ras); });
        if (rule != CadAttach::Attached)
            return rule;
    }
    // The link stays open over the call, so that a CAD that ended inside it (also while it kept the call
    // busy and its wait window was up) is still seen afterwards.
    const CadLinkScope link;
    return AttachThroughPort(*backend, *Ras, options.fromWorldFile);
}

int CadAttachRaster(PRas Ras, CadAttachOptions options)
{
    return Ras ? ShowAttachAnswer(AttachRasterAnswer(Ras, options), *Ras) : int(crNotDone);
}

int CadAttachRasterEx(PRas Ras, bool FromWorldFile)
{
    return CadAttachRaster(Ras, CadAttachOptions{.fromWorldFile = FromWorldFile});
}

int CadAttachRaster(PRas Ras)
{
    return CadAttachRasterEx(Ras, false);
}

bool DetachRasterFromDrawing(TRas& Ras)
{
    CadRastersPort* backend = ConnectedBackend();
    return backend && DetachThroughPort(*backend, Ras);
}

void CadDetachRaster(PRas Ras)
{
    if (Ras)
        DetachRasterFromDrawing(*Ras);
}

int CadReadRasterByHandle(const Variant& handle, double& y, double& x, double& dimy, double& dimx, double& Rotation,
                          double& Afinity, QString& path, QString& savedPath)
{
    CadRastersPort* backend = ConnectedBackend();
    if (!backend)
        return crNoOperation;
    CadRasterPlacement p;
    QString text;
    try {
        text = handle.toString();
    } catch (const VariantError&) {
        return crNotDone;
    }
    const int result = CodeOf(
        GuardedCadCall("CadReadRasterByHandle", CadAnswer::NotDone, [&] { return backend->ReadRasterByHandle(text, p); }));
    if (result >= 1) {
        y = p.y, x = p.x, dimy = p.dimy, dimx = p.dimx, Rotation = p.Rotation, Afinity = p.Afinity;
        path = p.FilePath, savedPath = p.SavedFilePath;
    }
    return result;
}

int CadGetRaster(PRas Ras)
{
    if (!Ras)
        return crNotDone;
    double y = 0, x = 0, dimy = 0, dimx = 0, rotation = 0, afinity = 0;
    QString path, savedPath;
    if (CadReadRasterByHandle(Ras->AcHandle, y, x, dimy, dimx, rotation, afinity, path, savedPath) < 1)
        return crNotDone;
    Ras->y = y, Ras->x = x, Ras->dimy = dimy, Ras->dimx = dimx, Ras->Rotation = rotation, Ras->Afinity = afinity;
    return crDone;
}

int CadRedrawRaster(PRas Ras, bool)
{
    return CallRastersPort("CadRedrawRaster", [&](CadRastersPort& port) { return Ras ? port.RedrawRaster(Ras) : CadAnswer::NoOperation; });
}

int CadSetRasterColor(PRas Ras)
{
    return CallRastersPort("CadSetRasterColor", [&](CadRastersPort& port) { return Ras ? port.SetRasterColor(Ras) : CadAnswer::NoOperation; });
}

int CadSetRasterVisibility(PRas Ras, bool on)
{
    return CallRastersPort("CadSetRasterVisibility", [&](CadRastersPort& port) { return Ras ? port.SetRasterVisibility(Ras, on) : CadAnswer::NoOperation; });
}

int CadSetRasterTransparency(PRas Ras, bool on)
{
    return CallRastersPort("CadSetRasterTransparency", [&](CadRastersPort& port) { return Ras ? port.SetRasterTransparency(Ras, on) : CadAnswer::NoOperation; });
}
