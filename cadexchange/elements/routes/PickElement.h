// The element the user picks, described for the main window: its identity, its kind and, for the
// polyline kinds, its vertices, from the input pick and the element fetch by identity.
#pragma once

#include "cadlink/CadBackend.h"

namespace elements::routes {

// True with the element described when the user picked one that the fetch reads; false, the element
// untouched, when the user cancelled or nothing was read. A reading error reaches the caller.
bool PickFetchedElement(const QString& prompt, CadPickedElement& element);

} // namespace elements::routes
