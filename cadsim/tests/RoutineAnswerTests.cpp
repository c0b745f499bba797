// The script statements of the routine library's answer and of files written in two parts: what a
// statement sets, and the wrong ones refused without changing anything.
#include "cadsim/model/Script.h"

#include <gtest/gtest.h>

namespace {

// A drawing, its input and its faults, as the script statements reach them.
struct ScriptRig {
    cadsim::Drawing drawing;
    cadsim::Input input;
    cadsim::Faults faults;
    // Declared last because members are initialised in order and this one is built from the three
    // above. Statements run on it show up in them, which is how the tests read the results.
    const cadsim::ScriptTarget target{drawing, input, faults};
};

} // namespace

// The lines run in order on one rig, so a refused line is checked against the answer left by the
// last accepted one. The third line, with two numbers after the 1, must leave the four values of
// the second untouched.
TEST(RoutineAnswer, TheStatementSetsTheAnswerOrRefusesAndKeepsTheLastOne)
{
    ScriptRig rig;
    cadsim::Faults& faults = rig.faults;
    const cadsim::ScriptTarget& target = rig.target;
    const struct {
        const char* line;
        bool accepted;
        QStringList answer; // after the line
    } cases[] = {
        {"routine-answer hpDumpProc 1", true, {"1"}},
        {"routine-answer HPDUMPPROC 2 10.5 20 -3", true, {"2", "10.5", "20", "-3"}},
        {"routine-answer hpDumpProc 1 10 20", false, {"2", "10.5", "20", "-3"}},
        {"routine-answer hpDumpProc one", false, {"2", "10.5", "20", "-3"}},
        {"routine-answer hpOther 1", false, {"2", "10.5", "20", "-3"}},
        {"routine-answer hpDumpProc", false, {"2", "10.5", "20", "-3"}},
        {"routine-answer hpDumpProc None", true, {"none"}},
        {"routine-answer hpDumpProc garbage", true, {"garbage"}},
        {"routine-answer hpDumpProc 0 1 2 x", false, {"garbage"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // RunScriptLine returns the reason for a refusal, so an empty string means that the line
        // was accepted.
        EXPECT_EQ(cadsim::RunScriptLine(QLatin1String(c.line), target).isEmpty(), c.accepted);
        // The answer is kept as text, so 10.5 and -3 come back as written, while None is stored in
        // lower case.
        EXPECT_EQ(faults.RoutineAnswer(), c.answer);
    }
    // None of the lines above may switch this on as a side effect.
    EXPECT_FALSE(faults.WritesInParts());
    EXPECT_EQ(cadsim::RunScriptLine(QStringLiteral("write-in-parts"), target), QString());
    EXPECT_TRUE(faults.WritesInParts());
}

// Here too each row starts from the state the row before it left.
TEST(WriteInParts, TheStatementSetsTheSizeAFileMustExceedOrRefusesAndKeepsTheLastOne)
{
    ScriptRig rig;
    cadsim::Faults& faults = rig.faults;
    const cadsim::ScriptTarget& target = rig.target;
    const struct {
        const char* line;
        bool accepted;
        // The sizes sit on both sides of the two limits. The bare statement splits from 2 bytes
        // on, so 1 byte stays whole; with 100 a file of 100 bytes stays whole and one of 101 is
        // split. The first row is refused before any limit is set, so nothing splits.
        bool splits1, splits2, splits100, splits101; // files of 1, 2, 100 and 101 bytes, after the line
    } cases[] = {
        {"write-in-parts 0", false, false, false, false, false},
        {"write-in-parts", true, false, true, true, true},
        {"write-in-parts 100", true, false, false, false, true},
        {"write-in-parts x", false, false, false, false, true},
        {"write-in-parts -5", false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(cadsim::RunScriptLine(QLatin1String(c.line), target).isEmpty(), c.accepted);
        EXPECT_EQ(faults.WritesInParts(1), c.splits1);
        EXPECT_EQ(faults.WritesInParts(2), c.splits2);
        EXPECT_EQ(faults.WritesInParts(100), c.splits100);
        EXPECT_EQ(faults.WritesInParts(101), c.splits101);
    }
}
