/*
 * Runs the pick through the fetch's mode 3 and hands over the single entity read, or null when the
 * count is not one.
 */
#include "cadexchange/elements/routes/ElementsPorts.h"

#include "cadexchange/elements/routes/Fetch.h"

namespace family {

using namespace elements::routes;

elements::CmEntityPtr FamilyElements::PickEntity(const QString& prompt, double& X, double& Y, double& Z)
{
    const std::unique_ptr<elements::CmEntities> list = FetchCadEntities(3, prompt, X, Y, Z, {});
    if (!list || list->Count() != 1)
        return nullptr;
    return list->TakeEntity(0);
}

} // namespace family
