// The short forms of late-bound calls for callers to whom a failing member means "no value": the
// failure is logged once, with the member's name and the error's text, and never raised.
#pragma once

#include "platform/automation/Dispatch.h"

#include <optional>

namespace automation {

std::optional<Variant> TryGet(const Variant& object, const QString& member, Args args = {});
std::optional<Variant> TryCall(const Variant& object, const QString& member, Args args = {});
// True when the value was set.
bool TryPut(const Variant& object, const QString& member, const Variant& value, Args args = {});

} // namespace automation
