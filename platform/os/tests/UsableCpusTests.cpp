#include "platform/os/UsableCpus.h"

#include "testdata/support/ChildProcess.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

TEST(UsableCpus, AQuotaGivesItsCpusRoundedUp)
{
    struct Case {
        const char* text;
        int cpus;
    };
    const Case cases[] = {
        {"max 100000\n", 0},         // no limit
        {"150000 100000\n", 2},      // one and a half CPUs
        {"50000 100000", 1},         // half a CPU still runs one thread
        {"200000 100000", 2},
        {"-1\n 100000\n", 0},        // cgroup v1: no quota
        {"300000\n 100000\n", 3},    // cgroup v1's two files
        {"", 0},
        {"100000", 0},               // no period
        {"100000 0", 0},
        {"12x 100000", 0},
        {"1100000000000000000 8198552921648689598", 1}, // quota + period past the type's range
        {"9223372036854775807 1", INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::CpusOfQuota(c.text), c.cpus) << '"' << c.text << '"';
}

TEST(UsableCpus, FollowTheAffinityMask)
{
    EXPECT_GE(os::UsableCpus(), 1);
    EXPECT_LE(os::UsableCpus(), int(os::AffinityCpus().size()));
    if (os::UsableCpus() < 2)
        GTEST_SKIP() << "this process may use one CPU only";
    EXPECT_EQ(testsupport::RunOnCpus(1, [] { return os::UsableCpus(); }), 1);
    EXPECT_EQ(testsupport::RunOnCpus(2, [] { return os::UsableCpus(); }), 2);
}

} // namespace
