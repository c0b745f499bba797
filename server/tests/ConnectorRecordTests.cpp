// The connector's class record as the main program writes it at start.
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/RuntimeFolder.h"
#include "server/ConnectorRecord.h"
#include "server/HookplaneSvr_TLB.h"
#include "server/tests/ServerTestSupport.h"

#include <gtest/gtest.h>

// Checks that the connector's record is written once, and not for a program that is absent. The
// calls build on one another: two refusals, a first registration, then a second that must leave
// the first in place. The record is unregistered at the end because it does not lie in the
// temporary tree.
TEST(ConnectorRecord, WrittenOnlyWhenMissingAndTheProgramIsThere)
{
    testsupport::TempTree tree;
    const QString record = automation::RuntimeSubdir("classes") + automation::ClassKey(hookplane::kHpConApplicationClass);
    EXPECT_FALSE(hookplane::RegisterConnectorWhenMissing(tree.file("bin/HookplaneSvrConnector")));
    EXPECT_FALSE(hookplane::RegisterConnectorWhenMissing("HookplaneSvrConnector"));
    EXPECT_FALSE(automation::ReadRecord(record));

    const QString first = servertest::WriteRecorder(tree, "bin one/HookplaneSvrConnector");
    const QString second = servertest::WriteRecorder(tree, "two/HookplaneSvrConnector");
    EXPECT_TRUE(hookplane::RegisterConnectorWhenMissing(first));
    // True here means that a record exists, not that this path was written.
    EXPECT_TRUE(hookplane::RegisterConnectorWhenMissing(second));
    EXPECT_EQ(automation::ReadRecord(record)->value("server"), '"' + first + '"');
    EXPECT_EQ(automation::ClassIdFromProgId("hookplanesvrconnector.hpconapplication"), hookplane::kHpConApplicationClass);
    automation::UnregisterClass(hookplane::kHpConApplicationClass);
}
