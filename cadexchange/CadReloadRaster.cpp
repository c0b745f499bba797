#include "cadexchange/CadReloadRaster.h"

#include "cadexchange/RasterFileReplace.h"
#include "cadexchange/RasterPortCalls.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"

int CadReloadRaster(PRas Ras, const QString& NewFile, bool SaveAsNew, bool AllowAbort, bool WriteWorldFile)
{
    if (!Ras)
        return reload::NotWritten;
    EnsureCadInit();
    if (CadRastersPort* backend = ConnectedCadRasters()) {
        // The attaches that put the raster back show their messages here, also when the reload failed after them.
        QList<CadReattach> reattached;
        const CadReload result = GuardedCadCall("CadReloadRaster", CadReload::NotWritten, [&] {
            return backend->ReloadRaster(Ras, NewFile, SaveAsNew, AllowAbort, WriteWorldFile, reattached);
        });
        for (const CadReattach& reattach : reattached)
            ShowReattach(reattach, *Ras);
        if (result != CadReload::NoOperation)
            return ReloadResultOf(result);
    }
    return ReplaceRasterFile(*Ras, NewFile, SaveAsNew, AllowAbort);
}

int CadLoadImgDetach()
{
    EnsureCadInit();
    CadRastersPort* backend = ConnectedCadRasters();
    return backend ? CodeOf(GuardedCadCall("CadLoadImgDetach", CadAnswer::NotDone, [&] { return backend->LoadImgDetach(); }))
                   : int(crNoOperation);
}
