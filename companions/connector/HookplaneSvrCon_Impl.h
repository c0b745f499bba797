// HpConApplication, the connector's class: reaches the one shared HpApplication that the keeper
// publishes (starting the keeper when it is missing) and forwards registrations and application starts
// to it; routine calls run in the connector's own process.
#pragma once

#include "platform/automation/Dispatch.h"

#include <QString>

namespace hookplane {

// The keeper program the connector starts: "<the program's folder>/HookplaneSvrTray" unless set.
QString KeeperPath();
void SetKeeperPath(const QString& path);

// True when the shared server was found in the running object table, after starting the keeper and
// asking again after 1000, 1000 and 2000 ms (on the clock seam) when it was not there.
bool EnsureServer();
// The shared server found last (empty before).
Variant SharedServer();
// Forgets the shared server (program end).
void ReleaseSharedServer();

class THpConApplication : public automation::DispatchObject {
public:
    THpConApplication();
};

} // namespace hookplane
