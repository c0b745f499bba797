#include "cadexchange/elements/routes/ElementsPorts.h"

#include "cadexchange/elements/routes/Fetch.h"

namespace elements::routes {

CmEntityPtr FamilyElements::PickEntity(const QString& prompt, double& X, double& Y, double& Z)
{
    const std::unique_ptr<CmEntities> list = FetchCadEntities(3, prompt, X, Y, Z, {});
    if (!list || list->Count() != 1)
        return nullptr;
    return list->TakeEntity(0);
}

} // namespace elements::routes
