// The running-object table: objects published by class id for every process of the user.
#pragma once

#include "platform/automation/Object.h"

#include <QUuid>

namespace automation {

// Publishes the object (the table holds it until revoked or the program ends); answers the registration.
uint32_t RegisterActiveObject(const ObjectPtr& object, const QUuid& clsid);
void RevokeActiveObject(uint32_t registration);

// The object published for a ProgID or "{class id}": this process's own first, else the oldest live one of
// another process. A stale entry of a process that has gone is dropped. Throws Error(MK_E_UNAVAILABLE)
// when none is published, Error(CO_E_CLASSSTRING) for an unknown ProgID.
ObjectPtr GetActiveObject(const QString& progIdOrClassId);
ObjectPtr GetActiveObject(const QUuid& clsid);

} // namespace automation
