#include "cadexchange/CadRasterFormats.h"

#include "cadlink/CadLink.h"

namespace {

template <typename Work>
int Call(const char* operation, Work&& work)
{
    EnsureCadInit();
    CadBackend* backend = ConnectedCadBackend();
    if (!backend)
        return crNoOperation;
    return GuardedCadCall(operation, int(crNotDone), [&] { return work(*backend); });
}

} // namespace

int CadReadableRasterFormats(QList<CadRasterFileHandler>& handlers)
{
    return Call("CadReadableRasterFormats", [&](CadBackend& b) { return b.ReadableRasterFormats(handlers); });
}

int CadExportRasterFormats(QList<CadRasterFormat>& formats)
{
    return Call("CadExportRasterFormats", [&](CadBackend& b) { return b.ExportRasterFormats(formats); });
}

int CadSaveRasterAs(const CadRasterSaveAs& request)
{
    return Call("CadSaveRasterAs", [&](CadBackend& b) { return b.SaveRasterAs(request); });
}
