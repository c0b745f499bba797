// The AutoCAD family's command line: Enter, cancelling, expressions over several lines, the LT and
// nanoCAD wrappers, VBA commands and unknown commands.
#include "cadsim/lisp/tests/LispTestSupport.h"

#include "platform/automation/Dispatch.h"
#include "platform/os/TempFolder.h"

namespace {

using lisptest::LispSim;

int32_t CmdActive(LispSim& cad)
{
    const Variant doc = automation::Get(Variant(cad.sim.application()), QStringLiteral("ActiveDocument"));
    return automation::Call(doc, QStringLiteral("GetVariable"), {Variant(QStringLiteral("CMDACTIVE"))}).toInt32();
}

struct CancelRow {
    const char* profile;
    const char* waiting; // starts something that waits for more input
    const char* cancel;
};

class CommandCancel : public ::testing::TestWithParam<CancelRow> {};

// Each family's command prefix (and Escape) ends a command that waits; the next command runs normally.
TEST_P(CommandCancel, PrefixEndsTheWaitingCommand)
{
    LispSim cad(QString::fromLatin1(GetParam().profile));
    cad.Type(QString::fromLatin1(GetParam().waiting));
    EXPECT_TRUE(cad.sim.commandLine()->Waiting());
    EXPECT_EQ(CmdActive(cad), 1);
    cad.Type(QString::fromLatin1(GetParam().cancel));
    EXPECT_FALSE(cad.sim.commandLine()->Waiting());
    EXPECT_EQ(CmdActive(cad), 0);
    cad.Type(QStringLiteral("(setq b 2)\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline *Cancel*")).toStdString(), "cmdline *Cancel*\n");
    EXPECT_NE(cad.Lines(QStringLiteral("cmdline -> 2")), QString());
    EXPECT_EQ(cad.Lines(QStringLiteral("macro")), QString());
}

INSTANTIATE_TEST_SUITE_P(Prefixes, CommandCancel,
                         ::testing::Values(CancelRow{"autocad", "_-VBARUN ", "(command)\r"},
                                           CancelRow{"intellicad", "_-VBARUN ", "^C^C"},
                                           CancelRow{"zwcad-plus", "(setq a (list 1\r", "\x1b"},
                                           CancelRow{"autocad", "_-VBARUN \"half typed", "\x1b"},
                                           CancelRow{"gstarcad", "-vbarun\r", "^C"}),
    [](const auto& info) { return lisptest::RowName(std::string(info.param.profile) + "_" + info.param.waiting, info.index); });

// A blank ends a command name as CR does, but not inside a quoted token; an empty Enter does nothing.
TEST(CommandLine, BlankAndCarriageReturnAreEnter)
{
    LispSim cad(QStringLiteral("autocad"));
    cad.Type(QStringLiteral("(defun C:VT_A () (princ \"a\") (princ))\r"));
    cad.Type(QStringLiteral("VT_A VT_A\r\r \r"));
    const QString project = cad.Write(QStringLiteral("my projects/a b.dvb"), "VBA project");
    cad.Type(QStringLiteral("_-VBALOAD \"") + project + QStringLiteral("\"\r"));
    EXPECT_EQ(cad.sim.state().loadedProjects, QStringList{project});
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline")).toStdString(),
              "cmdline -> C:VT_A\ncmdline text \"a\"\ncmdline text \"a\"\n");
}

// "(" reads to its closing parenthesis across lines and across calls; blanks inside belong to it.
TEST(CommandLine, ExpressionOverSeveralLines)
{
    LispSim cad(QStringLiteral("autocad"));
    cad.Type(QStringLiteral("(setq a\r(list 1\r"));
    EXPECT_TRUE(cad.sim.commandLine()->Waiting());
    cad.Type(QStringLiteral("\"x y\" 2.5))\r(car a)\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline")).toStdString(), "cmdline -> (1 \"x y\" 2.5)\ncmdline -> 1\n");
}

// AutoCAD LT takes AutoLISP only inside _LISP, which ends at Escape; a bare "(" is no command there.
TEST(CommandLine, LtTakesLispOnlyThroughItsCommand)
{
    LispSim cad(QStringLiteral("autocad-lt"));
    cad.Type(QStringLiteral("(setq a 1)\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline")).toStdString(),
              "cmdline Unknown command \"(SETQ\".  Press F1 for help.\n"
              "cmdline Unknown command \"A\".  Press F1 for help.\n"
              "cmdline Unknown command \"1)\".  Press F1 for help.\n");
    cad.sim.journal().Clear();
    cad.Type(QStringLiteral("_LISP\r(setq a 5)\r"));
    EXPECT_TRUE(cad.sim.commandLine()->Waiting());
    cad.Type(QStringLiteral("\x1b"));
    EXPECT_FALSE(cad.sim.commandLine()->Waiting());
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline")).toStdString(), "cmdline -> 5\ncmdline *Cancel*\n");
}

// nanoCAD's LSP: option E takes an expression, or the name of a C: command, which it runs.
TEST(CommandLine, NanoCadLspCommand)
{
    LispSim cad(QStringLiteral("nanocad"));
    cad.Type(QStringLiteral("LSP\rE\r(defun C:VT_B () (princ \"b\") (princ))\r"));
    EXPECT_FALSE(cad.sim.commandLine()->Waiting());
    cad.Type(QStringLiteral("LSP\rE\rC:VT_B\r"));
    cad.Type(QStringLiteral("LSP\rE\rC:NONE\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline")).toStdString(),
              "cmdline -> C:VT_B\ncmdline text \"b\"\ncmdline no function definition: C:NONE\n");
}

// _-VBARUN with "<project>!<macro>" loads the project and plays the macro; a missing project fails as
// the CAD does and plays nothing; -vbarun takes the macro on the next line.
TEST(CommandLine, VbaRunPlaysMacros)
{
    LispSim cad(QStringLiteral("autocad"));
    const QString project = cad.Write(QStringLiteral("Hookplane_1_2.dvb"), "VBA project");
    cad.Type(QStringLiteral("(command)\r_-VBARUN \"") + project + QStringLiteral("!ThisDrawing.VbaCheck\"\r"));
    EXPECT_TRUE(QFile::exists(os::PrivateTempDir() + QStringLiteral("Hookplane_chk.tmp")));
    cad.Type(QStringLiteral("_VBAUNLOAD \"") + project + QStringLiteral("\"\r"));
    EXPECT_TRUE(cad.sim.state().loadedProjects.isEmpty());
    cad.Type(QStringLiteral("_-VBARUN \"") + cad.File(QStringLiteral("gone.dvb")) + QStringLiteral("!ThisDrawing.VbaCheck\"\r"));
    cad.Type(QStringLiteral("_-VBALOAD \"") + project + QStringLiteral("\"\r-vbarun\rGetDrawingBoundingBox\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("macro")).toStdString(), "macro ThisDrawing.VbaCheck\nmacro GetDrawingBoundingBox\n");
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline Cannot")).toStdString(),
              "cmdline Cannot load the VBA project " + cad.File(QStringLiteral("gone.dvb")).toStdString() + ": no such file\n");
}

// A command still waiting when the sent text ends takes the scripted user's typing; other input stays
// for whoever asks next.
TEST(CommandLine, WaitingCommandTakesTheScript)
{
    LispSim cad(QStringLiteral("autocad"));
    const QString project = cad.Write(QStringLiteral("Hookplane_1_2.dvb"), "VBA project");
    cad.Script(QStringLiteral("type ") + project + QStringLiteral("!ThisDrawing.VbaCheck\npoint 1 2 0"));
    cad.Type(QStringLiteral("_-VBARUN "));
    EXPECT_FALSE(cad.sim.commandLine()->Waiting());
    EXPECT_EQ(cad.Lines(QStringLiteral("macro")).toStdString(), "macro ThisDrawing.VbaCheck\n");
    EXPECT_EQ(cad.sim.input().Pending(), 1u);
    cad.Type(QStringLiteral("_-VBARUN "));
    EXPECT_TRUE(cad.sim.commandLine()->Waiting());
}

TEST(CommandLine, UnknownCommand)
{
    LispSim cad(QStringLiteral("intellicad"));
    cad.Type(QStringLiteral("^C^C_FROB\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline")).toStdString(), "cmdline Unknown command \"_FROB\".  Press F1 for help.\n");
}

// `command` hands its arguments over as typed tokens, so the loader texts' VBA commands run.
TEST(CommandLine, CommandFunctionTypesTokens)
{
    LispSim cad(QStringLiteral("zwcad"));
    const QString project = cad.Write(QStringLiteral("Hookplane_Loader_1.zvb"), "VBA project");
    cad.Type(QStringLiteral("(command \"_-vbaload\" \"") + project + QStringLiteral("\" \"_-vbarun\" \"GetDrawingBoundingBox\")\r"));
    EXPECT_EQ(cad.sim.state().loadedProjects, QStringList{project});
    EXPECT_EQ(cad.Lines(QStringLiteral("macro")).toStdString(), "macro GetDrawingBoundingBox\n");
}

} // namespace
