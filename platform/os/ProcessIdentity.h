// Who this process is: the program file, and a tag that tells a running process apart from a later
// one that happens to get the same pid.
#pragma once

#include <QString>

namespace os {

// Full path of the running program file (/proc/self/exe).
QString ExecutablePath();

// "<pid>:<start ticks>:<boot id>" of this process.
QString CurrentProcessTag();
// The same of another running process; empty when it does not run.
QString ProcessTag(qint64 pid);

// What tells this boot of this machine, and this process's pid namespace, apart from others: process
// ids and start times mean something only under it. Empty when it cannot be read.
QString BootIdentity();

// Whether the process named by a tag of CurrentProcessTag still runs. A tag that cannot be read
// names no running process.
bool IsProcessTagAlive(const QString& tag);

} // namespace os
