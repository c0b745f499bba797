// The route that many settings of the CAD take: through its automation objects when the link may use
// them, else, or when the objects fail, through the command line.
#pragma once

#include "platform/os/LogCaught.h"

// Runs `automation` when `useAutomation`; it answers true when it did the work. When automation is not
// used, answers false or raises (logged with `what`), runs `commandLine`. True when automation did it.
template <typename Automation, typename CommandLine>
bool AutomationElseCommandLine(const char* what, bool useAutomation, Automation&& automation, CommandLine&& commandLine)
{
    if (useAutomation) {
        try {
            if (automation())
                return true;
        } catch (...) {
            LogCaught(what);
        }
    }
    commandLine();
    return false;
}
