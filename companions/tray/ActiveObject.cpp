/*
 * Registers an object in the running-object table on construction, keeps the returned registration
 * number and revokes it on destruction.
 */
#include "companions/tray/ActiveObject.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/os/DebugLog.h"

TActiveObject::TActiveObject(automation::ObjectPtr Unk, const QUuid& clsid) : FUnk(std::move(Unk))
{
    // The table holds its own reference: the published object lives until the registration is revoked.
    FRegister = automation::RegisterActiveObject(FUnk, clsid);
}

TActiveObject TActiveObject::Create2(automation::ObjectPtr Unk, const QString& ProgId)
{
    return TActiveObject(std::move(Unk), automation::ClassIdFromProgId(ProgId));
}

// The moved-from holder is left with 0, so its destructor revokes nothing.
TActiveObject::TActiveObject(TActiveObject&& other) noexcept
    : FUnk(std::move(other.FUnk)), FRegister(std::exchange(other.FRegister, 0))
{
}

TActiveObject::~TActiveObject()
{
    if (FRegister == 0)
        return;
    // An exception leaving a destructor would end the program, so a failed revoke is only logged.
    try {
        automation::RevokeActiveObject(FRegister);
    } catch (const automation::Error& e) {
        DebugLog(QStringLiteral("Hookplane keeper: revoking failed: %1").arg(e.text()));
    }
}
