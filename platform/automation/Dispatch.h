// The calling path of late-bound calls: by-reference arguments copied in and out, rejected calls
// handed to the message filter, and the short forms Get, Put and Call.
#pragma once

#include "platform/automation/Object.h"

namespace automation {

// Calls a member. A by-reference argument's slot is copied in before the call and receives the callee's
// value after a successful call, whether the object lives in this process or another. A rejected call is
// offered to the thread's message filter, which has it retried after a delay (serving only incoming calls
// meanwhile) or failed with RPC_E_CALL_REJECTED. There is no time limit.
Variant Invoke(const ObjectPtr& object, const QString& member, InvokeKind kind, Args args = {});

// The same on a variant that holds an object; E_POINTER when it holds none.
Variant Get(const Variant& object, const QString& member, Args args = {});
void Put(const Variant& object, const QString& member, const Variant& value, Args args = {});
Variant Call(const Variant& object, const QString& member, Args args = {});

} // namespace automation
