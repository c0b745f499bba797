// The raster services' call of the connected family's rasters port.
#pragma once

#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"

// After the first initialisation: no operation without a connected CAD's port; otherwise the work on the
// port, an error the CAD raises answering NotDone, as the answer's result code.
template <typename Work>
int CallRastersPort(const char* operation, Work&& work)
{
    EnsureCadInit();
    CadRastersPort* port = ConnectedCadRasters();
    if (!port)
        return crNoOperation;
    return CodeOf(GuardedCadCall(operation, CadAnswer::NotDone, [&] { return work(*port); }));
}
