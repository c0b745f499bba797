#include "cadexchange/elements/routes/PickElement.h"

#include "cadexchange/elements/routes/Fetch.h"

namespace elements::routes {

CmEntityPtr PickCadEntity(const QString& P, double& X, double& Y, double& Z)
{
    const std::unique_ptr<CmEntities> list = FetchCadEntities(3, P, X, Y, Z, {});
    if (!list || list->Count() != 1)
        return nullptr;
    return list->TakeEntity(0);
}

} // namespace elements::routes
