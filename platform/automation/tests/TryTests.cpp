/*
 * Checks the forms of Get, Put and Call that do not throw: they answer an empty optional or false
 * on failure and write the reason to the debug log. The fixture points that log at a file in a
 * temporary folder, and the tests read it back to compare results with logged lines. The last test
 * drives LogCaught directly, with exceptions of different types and with the log off and on.
 */
#include "platform/automation/Try.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace automation;
using testsupport::TempTree;

namespace {

// One member for each outcome: Level works both ways, Sealed cannot be written, Reset succeeds and
// Jam throws.
class Gauge : public DispatchObject {
public:
    Gauge() : DispatchObject("Test.Gauge")
    {
        Property("Level", [this] { return Variant(level); }, [this](const Variant& v) { level = v.toInt32(); });
        Property("Sealed", [] { return Variant(int32_t(1)); });
        Method("Reset", 0, [this](Args&) {
            level = 0;
            return Variant(true);
        });
        Method("Jam", 0, [](Args&) -> Variant { throw std::runtime_error("gear jammed"); });
    }
    int32_t level = 5;
};

class TryCalls : public ::testing::Test {
protected:
    void SetUp() override { SetDebugLogTarget(true, tree.file(QStringLiteral("try.log"))); }
    // The log target is process-wide, so it is switched off here, before the fixture's members and
    // with them the folder are destroyed.
    void TearDown() override { SetDebugLogTarget(false, {}); }
    QStringList LogLines() const
    {
        // Every line ends in CR LF, so the split leaves an empty last part, which is skipped to
        // keep the line count right.
        return QString::fromUtf8(tree.read(QStringLiteral("try.log"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    TempTree tree;
    std::shared_ptr<Gauge> gauge = std::make_shared<Gauge>();
    // Must stay below gauge, whose value it uses when initialized. Both refer to one object, so a
    // test can call through the Variant and check level directly.
    Variant object{ObjectPtr(gauge)};
};

} // namespace

TEST_F(TryCalls, AnswerTheValueAndLogNothingWhenTheMemberWorks)
{
    EXPECT_EQ(TryGet(object, QStringLiteral("level")).value_or(Variant()).toInt32(), 5);
    EXPECT_TRUE(TryPut(object, QStringLiteral("Level"), Variant(int32_t(9))));
    EXPECT_EQ(gauge->level, 9);
    EXPECT_TRUE(TryCall(object, QStringLiteral("Reset")).value_or(Variant()).toBool());
    EXPECT_EQ(gauge->level, 0);
    EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join('\n').toStdString();
}

// Each failure answers "no value" and leaves one line naming the kind of call, the member and the error.
TEST_F(TryCalls, AnswerNoValueAndLogEachFailureOnceWithMemberAndError)
{
    struct Row {
        const char* name;
        // Returns true when the call reported failure by its answer; an exception escaping from it
        // would fail the test.
        std::function<bool()> failed;
        const char* logged;
    };
    const std::vector<Row> rows{
        {"a method that raises", [&] { return !TryCall(object, QStringLiteral("Jam")).has_value(); }, "Automation Call Jam failed: gear jammed"},
        {"an unknown member", [&] { return !TryGet(object, QStringLiteral("Colour")).has_value(); }, "Automation Get Colour failed: "},
        {"a read-only property", [&] { return !TryPut(object, QStringLiteral("Sealed"), Variant(int32_t(0))); }, "Automation Put Sealed failed: "},
        {"no object at all", [&] { return !TryGet(Variant(), QStringLiteral("Level")).has_value(); }, "Automation Get Level failed: "},
    };
    for (const Row& row : rows) {
        // The log is cleared for each row, so the count of one below covers this row's call alone.
        QFile::remove(tree.file(QStringLiteral("try.log")));
        EXPECT_TRUE(row.failed()) << row.name;
        const QStringList lines = LogLines();
        ASSERT_EQ(lines.size(), 1) << row.name << ":\n" << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String(row.logged))) << row.name << ": " << lines[0].toStdString();
        // The message must go on after the colon, which matters for the rows that give no error
        // text of their own.
        EXPECT_FALSE(lines[0].endsWith(QLatin1String("failed: "))) << row.name << ": the error's text is missing";
    }
    // The starting value is intact, so none of the failed calls changed the object.
    EXPECT_EQ(gauge->level, 5);
}

TEST(LogCaught, NamesThePlaceAndTheErrorOfAnyExceptionAndWritesNothingWhileTheLogIsOff)
{
    TempTree tree;
    const QString log = tree.file(QStringLiteral("caught.log"));
    // LogCaught is given only the place, so it has to find the error in the exception being
    // handled; that is why it is called inside the catch block.
    const auto raise = [](auto error) {
        try {
            throw error;
        } catch (...) {
            LogCaught("Counting sheets");
        }
    };
    raise(std::runtime_error("no sheets"));
    EXPECT_FALSE(QFile::exists(log)) << "the log is off";

    SetDebugLogTarget(true, log);
    raise(std::runtime_error("no sheets"));
    // An int has no what() text, so it is logged as "unknown error".
    raise(42);
    SetDebugLogTarget(false, {});
    const QString text = QString::fromUtf8(tree.read(QStringLiteral("caught.log")));
    EXPECT_TRUE(text.contains(QStringLiteral("Counting sheets failed: no sheets\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Counting sheets failed: unknown error\r\n"))) << text.toStdString();
}
