#include "cadexchange/CadRasterFormats.h"

#include "cadlink/CadLink.h"

namespace {

template <typename Work>
int Call(const char* operation, Work&& work)
{
    EnsureCadInit();
    CadRastersPort* backend = ConnectedCadRasters();
    if (!backend)
        return crNoOperation;
    return GuardedCadCall(operation, int(crNotDone), [&] { return work(*backend); });
}

} // namespace

int CadReadableRasterFormats(QList<CadRasterFileHandler>& handlers)
{
    return Call("CadReadableRasterFormats", [&](CadRastersPort& b) { return b.ReadableRasterFormats(handlers); });
}

int CadExportRasterFormats(QList<CadRasterFormat>& formats)
{
    return Call("CadExportRasterFormats", [&](CadRastersPort& b) { return b.ExportRasterFormats(formats); });
}

int CadSaveRasterAs(const CadRasterSaveAs& request)
{
    return Call("CadSaveRasterAs", [&](CadRastersPort& b) { return b.SaveRasterAs(request); });
}
