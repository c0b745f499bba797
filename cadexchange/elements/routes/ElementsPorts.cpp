#include "cadexchange/elements/routes/ElementsPorts.h"

#include "cadlink/drawing/Elements.h"
#include "cadlink/input/PickInput.h"

namespace elements::routes {

int FamilyElements::GetElementKind(const CadObject& element) { return hookplane::GetElementKind(element); }
QString FamilyElements::ElementIdFromFilePos(int32_t filePos, int64_t model) { return hookplane::ElementIdFromFilePos(filePos, model); }
CadObject FamilyElements::ElementFromId(const QString& id) { return hookplane::ElementFromId(id); }
int FamilyElements::DeleteElement(const CadObject& element) { return hookplane::DeleteElement(element); }

QString ustn::Elements::PickCadElement(const QString& prompt, double& X, double& Y)
{
    return hookplane::input::ustn::PickCadElement(prompt, X, Y);
}

QString acad::Elements::PickCadElement(const QString& prompt, double& X, double& Y)
{
    return hookplane::input::acad::PickCadElement(prompt, X, Y);
}

QString other::Elements::PickCadElement(const QString& prompt, double& X, double& Y)
{
    return hookplane::input::other::PickCadElement(prompt, X, Y);
}

} // namespace elements::routes
