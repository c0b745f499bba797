// Who this process is: the program file, and a tag that tells a running process apart from a later
// one that happens to get the same pid.
#pragma once

#include <QString>

namespace os {

// Full path of the running program file (/proc/self/exe).
QString ExecutablePath();

// What tells this boot of this machine, and this process's pid namespace, apart from others: process
// ids and start times mean something only under it ("<boot id>p<pid namespace inode>"). Empty when it
// cannot be read.
QString BootIdentity();

// "<pid>:<start ticks>:<boot identity>" of this process.
QString CurrentProcessTag();
// The same of another running process, its pid as this process's namespace sees it; empty when it does
// not run.
QString ProcessTag(qint64 pid);

// What can be told here of the process that a tag names.
enum class TaggedProcess {
    Alive,
    Dead,     // it ran on another boot, or in this pid namespace and has ended (or its pid was reused)
    Unknown,  // its pid means something only in another pid namespace (or the tag does not say which)
};
// A tag that cannot be read names no running process.
TaggedProcess JudgeProcessTag(const QString& tag);

} // namespace os
