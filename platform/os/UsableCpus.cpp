/*
 * Works out how many CPUs the process may use: the size of its affinity mask, lowered to the
 * tightest cgroup CPU quota. CpuHierarchies pairs the process's groups from /proc/self/cgroup with
 * the mounts in /proc/self/mountinfo, QuotaCpus climbs from such a group to the top of its mount,
 * and CpusOfQuota turns the quota text found at each level into a CPU count. A file that cannot be
 * read gives empty text, which counts as no quota. Nothing is cached, so each call of UsableCpus
 * reads the files again.
 */
#include "platform/os/UsableCpus.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <vector>

namespace os {

namespace {

// Cuts the next blank-separated word off the front of text, so repeated calls walk along it:
// "200000 100000" gives "200000" and leaves " 100000". The answer points into the caller's
// characters and must not outlive them. At the end it is empty.
std::string_view Token(std::string_view& text)
{
    const size_t begin = text.find_first_not_of(" \t\n");
    if (begin == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(begin);
    const size_t end = std::min(text.find_first_of(" \t\n"), text.size());
    const std::string_view token = text.substr(0, end);
    text.remove_prefix(end);
    return token;
}

bool Number(std::string_view token, long long& value)
{
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be used up: "max" fails at once, and "100x" fails because parsing stops
    // before the "x".
    return error == std::errc() && end == token.data() + token.size();
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A cgroup hierarchy that holds the CPU controller: where it is mounted, the part of it the mount shows,
// the process's group in it, and whether it is cgroup v2.
struct CpuHierarchy {
    std::string mountPoint, mountRoot, group;
    bool unified = false;
};

// Compares whole items between commas, so "cpu" is found in "cpu,cpuacct" but not in
// "cpuset,memory".
bool HasOption(std::string_view options, std::string_view name)
{
    for (size_t at = 0; at <= options.size();) {
        const size_t end = std::min(options.find(',', at), options.size());
        if (options.substr(at, end - at) == name)
            return true;
        at = end + 1;
    }
    return false;
}

std::vector<CpuHierarchy> CpuHierarchies()
{
    // The process's group in each hierarchy: "<id>:<controllers>:<path>", id 0 with no controllers for v2.
    std::string unifiedGroup, cpuGroup;
    for (const std::string& line : Lines("/proc/self/cgroup")) {
        // Splits at the first two colons only, since the group's path may itself hold colons.
        const size_t first = line.find(':'), second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
        if (controllers.empty())
            unifiedGroup = line.substr(second + 1);
        else if (HasOption(controllers, "cpu"))
            cpuGroup = line.substr(second + 1);
    }
    // "<id> <parent> <major:minor> <root> <mount point> <options> [optional...] - <type> <source> <super options>"
    std::vector<CpuHierarchy> found;
    for (const std::string& line : Lines("/proc/self/mountinfo")) {
        std::string_view rest(line);
        std::string_view fields[5];
        for (std::string_view& f : fields)
            f = Token(rest);
        // The number of optional fields varies, so the type is found by the separator and not by
        // counting. Token leaves the blank before the next field in place, which the search for "
        // - " needs.
        const size_t dash = rest.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        rest.remove_prefix(dash + 3);
        const std::string_view type = Token(rest), source = Token(rest), options = Token(rest);
        (void)source;
        CpuHierarchy h{std::string(fields[4]), std::string(fields[3]), {}, type == "cgroup2"};
        // A v2 mount is taken without looking at its options; a v1 mount must name the cpu
        // controller there.
        if (h.unified && !unifiedGroup.empty())
            h.group = unifiedGroup;
        else if (type == "cgroup" && HasOption(options, "cpu") && !cpuGroup.empty())
            h.group = cpuGroup;
        else
            continue;
        found.push_back(std::move(h));
    }
    return found;
}

// The tightest quota of the group and the groups above it inside the mount; 0 for none.
int QuotaCpus(const CpuHierarchy& h)
{
    std::string group = h.group;
    // Both paths start at the top of the hierarchy, but the mount shows only what lies below
    // mountRoot. With group "/pod/a" and mountRoot "/pod", the folder to read is "/a" under the
    // mount point.
    if (h.mountRoot != "/" && group.compare(0, h.mountRoot.size(), h.mountRoot) == 0)
        group.erase(0, h.mountRoot.size());
    int tightest = 0;
    for (;;) {
        const std::string folder = h.mountPoint + (group == "/" ? std::string() : group);
        const std::string text = h.unified ? FileText(folder + "/cpu.max")
                                           : FileText(folder + "/cpu.cfs_quota_us") + ' '
                                                 + FileText(folder + "/cpu.cfs_period_us");
        // A level without a quota answers 0 and must not take part in the minimum.
        if (const int cpus = CpusOfQuota(text); cpus > 0)
            tightest = tightest == 0 ? cpus : std::min(tightest, cpus);
        const size_t slash = group.find_last_of('/');
        if (group.empty() || group == "/" || slash == std::string::npos)
            return tightest;
        // Climbs one level: "/a/b" becomes "/a", then "/", which is the mount point itself and the
        // last one read.
        group = slash == 0 ? "/" : group.substr(0, slash);
    }
}

} // namespace

std::vector<int> AffinityCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    // When the call fails the list stays empty, and UsableCpus then starts from 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

int CpusOfQuota(std::string_view text)
{
    const std::string_view quotaText = Token(text), periodText = Token(text);
    long long quota = 0, period = 0;
    // This is where "max", a v1 quota of -1 and missing files become 0; it also keeps the division
    // below from a zero period.
    if (!Number(quotaText, quota) || !Number(periodText, period) || quota <= 0 || period <= 0)
        return 0;
    // Rounded up without quota + period, which can pass the type's range.
    const long long cpus = quota / period + (quota % period != 0 ? 1 : 0);
    // A quota of 150000 over 100000 gives 1 + 1 = 2, and 50000 over 100000 gives 1. The upper
    // clamp keeps the cast to int in range.
    return int(std::clamp<long long>(cpus, 1, INT_MAX));
}

int UsableCpus()
{
    int cpus = std::max<int>(1, int(AffinityCpus().size()));
    // With 8 CPUs in the mask and a quota of "250000 100000" the result is 3; a quota above the
    // mask changes nothing.
    for (const CpuHierarchy& h : CpuHierarchies())
        if (const int quota = QuotaCpus(h); quota > 0)
            cpus = std::min(cpus, quota);
    return std::max(cpus, 1);
}

} // namespace os
