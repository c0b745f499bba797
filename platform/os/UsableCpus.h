// The CPUs this process may use, which every pool of worker threads is sized by: a run under a scheduler
// (an affinity mask, a container's CPU limit) is given a few of the machine's CPUs.
#pragma once

#include <string_view>
#include <vector>

namespace os {

// The CPUs of the process's affinity mask, lowest first.
std::vector<int> AffinityCpus();

// The CPUs of the process's affinity mask, lowered to its cgroup's CPU quota where one is set (rounded up,
// the tightest of the cgroup and the groups above it); at least 1.
int UsableCpus();

// The CPUs a cgroup's quota gives: `text` as a cgroup v2 "cpu.max" holds it, "<quota> <period>" in
// microseconds ("max" or a negative quota for none; cgroup v1's two files joined by a blank read alike).
// The quota over the period rounded up, at least 1; 0 when no quota is set or the text is not one.
int CpusOfQuota(std::string_view text);

} // namespace os
