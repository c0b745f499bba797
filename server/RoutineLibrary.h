// Calling an exported routine of a routine library with a CAD's object (TCadDllFunc).
#pragma once

#include "platform/automation/Object.h"

#include <QString>

namespace hookplane {

struct RoutineCall {
    QString libraryFile; // the file to load; only an absolute name is loaded
    QString funcName;
    automation::ObjectPtr cadObj; // lent to the routine for the call
    double cadVer = 0;
    int32_t cadType = 0;
    QString params;
    bool keepLoaded = false; // the library stays loaded after the call (each call loads it once more)
};

// Loads the library, calls the routine and frees the library unless it is to stay loaded. A relative
// name, a library that another user owns or others may write (it or a folder above it, as named or
// resolved; a sticky folder as /tmp excepted), one that does not load or lacks the routine: nothing is
// called, logged; answers false.
// A routine's failure throws automation::Error with its HRESULT and its error text.
bool CallLibraryRoutine(const RoutineCall& call);

} // namespace hookplane
