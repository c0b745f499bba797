/*
 * Asks the connected CAD for one picked element through a guarded backend call.
 */
#include "cadexchange/PickCadEntity.h"

#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"

elements::CmEntityPtr PickCadEntity(const QString& prompt, double& X, double& Y, double& Z)
{
    EnsureCadInit();
    CadBackend* backend = ConnectedCadBackend();
    if (!backend)
        return nullptr;
    // The call works on copies, so a pick without an element leaves the caller's coordinates
    // untouched.
    double x = X, y = Y, z = Z;
    elements::CmEntityPtr entity =
        GuardedCadCall("PickCadEntity", elements::CmEntityPtr(), [&] { return backend->Elements().PickEntity(prompt, x, y, z); });
    if (entity)
        X = x, Y = y, Z = z;
    return entity;
}
