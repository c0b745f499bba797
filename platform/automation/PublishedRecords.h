// Records through which a process publishes something to the others (an object of the running-object
// table, a running class factory, a DDE service): they name the process and its endpoint, and a record
// whose process has gone is dropped by the next reader.
#pragma once

#include "platform/automation/RuntimeFolder.h"

#include <functional>

namespace automation {

// Writes a record of this process in the subfolder under a name starting with the prefix; "pid",
// "process" (its tag), "endpoint" and "time" are added. The record is removed at program end unless
// unpublished before.
QString PublishRecord(const QString& subdir, const QString& prefix, Record record);
void UnpublishRecord(const QString& path);

// Offers the live records of other processes with the prefix to `use`, oldest first, until it answers
// true; answers whether one did. Records of processes in another pid namespace, which cannot be judged
// from here, are offered as live ones. A record of a dead process or a leftover of this process's id is
// removed; one that `use` refuses by throwing Error is removed only when its owner is known to have gone
// meanwhile.
bool VisitLiveRecords(const QString& subdir, const QString& prefix, const std::function<bool(const Record&)>& use);

} // namespace automation
