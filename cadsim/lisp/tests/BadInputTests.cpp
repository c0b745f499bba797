// Outside text that is wrong: each ends its evaluation with AutoCAD's error, calls the user's handler
// when one is set, and leaves the command line working; nothing hangs or crashes.
#include "cadsim/lisp/tests/LispTestSupport.h"

#include <random>

namespace {

using lisptest::LispSim;

struct ErrorRow {
    const char* typed;
    const char* message;
};

class LispErrors : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(LispErrors, ErrorWithoutHandlerIsWrittenAndTheLineGoesOn)
{
    LispSim cad(QStringLiteral("autocad"));
    // The endless loops end at this limit, but the rows with growing data must run out of memory
    // first: a million live cells cost 1,000,000 * 4 / 64 = 62,500 steps to make, well under
    // 200,000.
    cad.lisp().SetStepLimit(200000);
    cad.Type(QString::fromUtf8(GetParam().typed) + QStringLiteral("\r(setq after 1)\r"));
    const std::string message = GetParam().message;
    EXPECT_EQ(cad.Lines(QStringLiteral("lisp error")).toStdString(), "lisp error " + message + "\n");
    // The journal shows a line feed as a backslash and an n, hence the doubled backslash. Lines
    // gives an empty text, equal to QString(), when no line has the prefix.
    EXPECT_NE(cad.Lines(QStringLiteral("cmdline text \"\\n; error: ")), QString()) << cad.Lines(QStringLiteral("cmdline")).toStdString();
    EXPECT_NE(cad.Lines(QStringLiteral("cmdline -> 1")), QString());
}

// (while T) has no body and (while 1 2 "x") only constants, so both end only if passes that call
// no function still use up steps. RowName turns (1+ "a") at index 2 into 1_a_2.
INSTANTIATE_TEST_SUITE_P(
    Inputs, LispErrors,
    ::testing::Values(ErrorRow{"(frobnicate 1)", "no function definition: FROBNICATE"},
                      ErrorRow{"(car 1)", "bad argument type: consp 1"},
                      ErrorRow{"(1+ \"a\")", "bad argument type: numberp: \"a\""},
                      ErrorRow{"(strcat \"a\" 2)", "bad argument type: stringp 2"},
                      ErrorRow{"(nth 1.5 '(1 2))", "bad argument type: fixnump: 1.5"},
                      ErrorRow{"(entget \"1A\")", "bad argument type: lentityp \"1A\""},
                      ErrorRow{"(cons 1)", "too few arguments"},
                      ErrorRow{"(defun two (a b) a) (two 1 2 3)", "too many arguments"},
                      ErrorRow{"(setq 1 2)", "bad argument type: symbolp 1"},
                      ErrorRow{"(while T (setq a 1))", "Function cancelled"},
                      ErrorRow{"(while T)", "Function cancelled"},
                      ErrorRow{"(while 1 2 \"x\")", "Function cancelled"},
                      ErrorRow{"(defun deep (n) (deep (1+ n))) (deep 0)", "internal stack limit reached (simulated)"},
                      ErrorRow{"(setq s \"ab\") (while T (setq s (strcat s s)))", "insufficient memory"},
                      ErrorRow{"(setq l '(1)) (while T (setq l (append l l)))", "insufficient memory"},
                      ErrorRow{"(vlax-invoke-method (vlax-get-Acad-Object) 'NoSuchMember)",
                               "Automation Error. Unknown name: NOSUCHMEMBER"}),
    [](const auto& info) { return lisptest::RowName(info.param.typed, info.index); });

// A program file's reader errors, as AutoCAD's load reports them.
TEST(LispFiles, MalformedProgramFiles)
{
    LispSim cad(QStringLiteral("autocad"));
    cad.Script(QStringLiteral("variable SECURELOAD 0"));
    const QString open = cad.Write(QStringLiteral("open.lsp"), "(setq a 1)\r\n(setq b (list 1 2)\n");
    const QString extra = cad.Write(QStringLiteral("extra.lsp"), "(setq c 3))");
    // Without a closing quote the parenthesis belongs to the string, so the error names the string
    // and not the list.
    const QString string = cad.Write(QStringLiteral("string.lsp"), "(setq d \"abc)");
    for (const QString& f : {open, extra, string})
        cad.Type(QStringLiteral("(load \"") + f + QStringLiteral("\")\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("lisp error")).toStdString(),
              "lisp error malformed list on input\nlisp error extra right paren on input\nlisp error malformed string on input\n");
    // what ran before the fault stays done
    cad.Type(QStringLiteral("(list a c)\r"));
    // a comes from open.lsp and c from extra.lsp: forms are evaluated as they are read, before the
    // rest of the file proves malformed.
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline -> ")).toStdString(), "cmdline -> (1 3)\n");
}

// The handler the link installs gets AutoCAD's message and writes its "nil"; the endless loop ends at
// the step limit as if the user pressed Escape.
TEST(LispFiles, HandlerAnswersNilForAnEndlessLoop)
{
    LispSim cad(QStringLiteral("autocad"));
    cad.lisp().SetStepLimit(100000);
    const QString answer = cad.File(QStringLiteral("answer.tmp"));
    // VT_LOOP never gets past its loop, so it is the handler that puts the earlier *error* back
    // from vtolderr.
    cad.Type(QStringLiteral("(setq vtfp \"%1\")\r(defun VT_ERR:error (s) (setq f (open vtfp \"w\")) (print \"nil\" f) (close f)"
                            " (setq vtmsg s) (setq *error* vtolderr))\r").arg(answer));
    // setq assigns its pairs in order, so vtolderr takes the old *error* before the handler
    // replaces it.
    cad.Type(QStringLiteral("(defun C:VT_LOOP () (setq vtolderr *error* *error* VT_ERR:error) (while T (setq x 1)))\rVT_LOOP\r"));
    EXPECT_EQ(cad.Read(QStringLiteral("answer.tmp")), QByteArray("\n\"nil\" "));
    EXPECT_NE(cad.Lines(QStringLiteral("lisp step limit")), QString());
    cad.sim.journal().Clear();
    // strcat rejects anything but strings, so its echo shows that the handler was given the
    // message as a string.
    cad.Type(QStringLiteral("(strcat vtmsg)\r(eq *error* nil)\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline -> ")).toStdString(), "cmdline -> \"Function cancelled\"\ncmdline -> T\n");
}

// A step that copies a long string costs what it copies, and a program that holds ever more ends at
// the memory budget; the command line goes on after both.
TEST(LispFiles, CostlyStepsAndGrowingDataEndTheProgram)
{
    LispSim cad(QStringLiteral("autocad"));
    cad.lisp().SetStepLimit(1'000'000);
    // Sixteen doublings make s 65,536 characters long, so each copy into u costs about 65,537 / 64
    // = 1,024 steps and the limit allows fewer than 980 passes. n is global and keeps its count
    // after the cancel.
    cad.Type(QStringLiteral("(setq s \"a\" n 0 k 0)\r(while (< k 16) (setq s (strcat s s) k (1+ k)))\r"
                            "(while T (setq n (1+ n) u (strcat s \"a\")))\r(< n 2000)\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("lisp error")).toStdString(), "lisp error Function cancelled\n");
    EXPECT_NE(cad.Lines(QStringLiteral("cmdline -> T")), QString()) << "about 1000 copies of 64 K characters, not 200 000";

    // The first loop's value would be echoed as "cmdline -> 16", which also matches the prefix
    // "cmdline -> 1" checked below.
    cad.sim.journal().Clear();
    // s grows to 2^20 characters, 16,384 steps a copy, so this limit leaves room for about 1,220
    // copies. At two bytes a character, 64 MiB is full after about 32, so memory ends the loop
    // first.
    cad.lisp().SetStepLimit(20'000'000);
    cad.lisp().SetMemoryLimit(64 << 20);
    // Setting l to nil lets go of the strings the list held; the echo is 1, the last value
    // assigned.
    cad.Type(QStringLiteral("(while (< k 20) (setq s (strcat s s) k (1+ k)))\r(setq l nil)\r(while T (setq l (cons (strcat s \"b\") l)))\r"
                            "(setq l nil after 1)\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("lisp error")).toStdString(), "lisp error insufficient memory\n");
    EXPECT_NE(cad.Lines(QStringLiteral("cmdline -> 1")), QString());
}

// Random bytes as a program file: an error or nothing, never a crash or a hang.
TEST(LispFiles, RandomBytesProgram)
{
    LispSim cad(QStringLiteral("autocad"));
    cad.Script(QStringLiteral("variable SECURELOAD 0"));
    cad.lisp().SetStepLimit(100000);
    // The fixed seed gives the same files on every run, so a failure can be repeated.
    std::mt19937 random(20261215);
    const char alphabet[] = "()'\"\\;| \r\n.abc1-+e5T*&";
    for (int k = 0; k < 60; ++k) {
        QByteArray bytes;
        const int n = 1 + static_cast<int>(random() % 400);
        // Odd files take any byte value; even ones draw on characters that matter to the reader,
        // without the array's closing NUL.
        for (int i = 0; i < n; ++i)
            bytes += k % 2 ? static_cast<char>(random() % 256) : alphabet[random() % (sizeof alphabet - 1)];
        const QString file = cad.Write(QStringLiteral("r%1.lsp").arg(k), bytes);
        // Escape cancels whatever the file before left waiting, so the load is read as a new
        // expression.
        cad.Type(QStringLiteral("\x1b(load \"") + file + QStringLiteral("\")\r"));
    }
    cad.sim.journal().Clear();
    cad.Type(QStringLiteral("\x1b(setq ok 1)\r"));
    EXPECT_NE(cad.Lines(QStringLiteral("cmdline -> 1")), QString());
}

} // namespace
