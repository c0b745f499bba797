/*
 * Answers what kind an element is, deletes it and lets the user pick one, separately for the acad,
 * ustn and other families. Calls go to the CAD program's automation objects or on to hookplane and
 * the pick functions. In the deletions and the ustn kind query an exception is logged and turned
 * into a plain result.
 */
#include "cadexchange/elements/routes/ElementsPorts.h"

#include "cadlink/CadObjects.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/input/PickInput.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/LogCaught.h"

namespace family {

using automation::Call;
using automation::Get;

QString FamilyElements::ElementIdFromFilePos(int32_t filePos, int64_t model) { return hookplane::ElementIdFromFilePos(filePos, model); }
CadObject FamilyElements::ElementFromId(const QString& id) { return hookplane::ElementFromId(id); }
int other::Elements::GetElementKind(const CadObject&) { return -1; }
CadAnswer other::Elements::DeleteElement(const CadObject&) { return CadAnswer::NoOperation; }

// Kind -1 covers other platforms, unlisted elements and failed calls alike.
int ustn::Elements::GetElementKind(const CadObject& element)
{
    if (CadLink().platform.CadType != cadUstn8)
        return -1;
    try {
        if (Get(element, QStringLiteral("IsLineElement")).toBool())
            return 2;
        if (Get(element, QStringLiteral("IsTextElement")).toBool() || Get(element, QStringLiteral("IsTextNodeElement")).toBool())
            return 33;
        // AsEllipseElement is requested only once the element is known to be an ellipse; one that
        // is not a circle gives -1.
        if (Get(element, QStringLiteral("IsEllipseElement")).toBool() &&
            Get(Get(element, QStringLiteral("AsEllipseElement")), QStringLiteral("IsCircle")).toBool())
            return 7;
    } catch (...) {
        LogCaught("GetElementKind");
    }
    return -1;
}

int acad::Elements::GetElementKind(const CadObject& element)
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadAcadR14)
        return -1;
    const QString name = hookplane::EntityKindName(element, QStringLiteral("EntityName"), QStringLiteral("ObjectName"), "GetElementKind");
    int type = -1;
    // If this fails, type stays -1 and the name is still used.
    IgnoringFailure("GetElementKind: EntityType", [&] { type = Get(element, QStringLiteral("EntityType")).toInt32(); });
    return hookplane::ElementKindOfName(name, type, s.platform.CadType, s.platform.CadVersion);
}

CadAnswer ustn::Elements::DeleteElement(const CadObject& element)
{
    if (CadLink().platform.CadType != cadUstn8)
        return CadAnswer::NoOperation;
    try {
        // Here the model removes the element, while in the acad family the element deletes itself.
        Call(hookplane::UstnModel(0), QStringLiteral("RemoveElement"), {element});
        return CadAnswer::Done;
    } catch (...) {
        LogCaught("DeleteElement");
        return CadAnswer::NotDone;
    }
}

CadAnswer acad::Elements::DeleteElement(const CadObject& element)
{
    try {
        Call(element, QStringLiteral("Delete"));
        return CadAnswer::Done;
    } catch (...) {
        LogCaught("DeleteElement");
        return CadAnswer::NotDone;
    }
}

QString ustn::Elements::PickCadElement(const QString& prompt, double& X, double& Y)
{
    // Needs the full qualification: the bare name would find this method and call it without end.
    return family::ustn::PickCadElement(prompt, X, Y);
}

QString acad::Elements::PickCadElement(const QString& prompt, double& X, double& Y)
{
    return family::acad::PickCadElement(prompt, X, Y);
}

QString other::Elements::PickCadElement(const QString& prompt, double& X, double& Y)
{
    return family::other::PickCadElement(prompt, X, Y);
}

} // namespace family
