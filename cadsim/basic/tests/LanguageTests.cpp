// The language as the generated macros use it: printing, statements, expressions, and what a bad
// program does (compile errors run nothing, runtime errors stop it, limits end it).
#include "BasicTestSupport.h"
#include "cadsim/basic/Value.h"

#include <QRandomGenerator>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

using basictest::MacroRun;
using cadsim::basic::RunResult;

// Wraps statements into a whole program that prints to out.txt as #1; Go later puts the run's
// folder in place of {DIR}. The body is joined with + and not through arg(), so a % in it, as in
// `1%; 2&`, reaches the program untouched.
QString Program(const QString& body)
{
    return QStringLiteral("Sub main\nOpen \"{DIR}/out.txt\" For Output As #1\n") + body + QStringLiteral("\nClose #1\nEnd Sub\n");
}

// One row of the print test. The expected side is bytes and not text, because the encoding of the
// file is itself checked: Łódź must come out as the four bytes A3 F3 64 9F.
struct PrintCase {
    const char* name;
    // UTF-8, and possibly several statements separated by line breaks.
    const char* statements;
    QByteArray expected;
};

// Runs each row as a program of its own and compares the whole output file, line ends included.
// The comma rows fix the print zone at 14 characters: "a" is followed by 13 blanks before "b".
TEST(BasicPrint, NumbersTextsAndSeparatorsAsBasicPrintsThem)
{
    // In the zone row with Łódź, x, the four letters and " 1 " make 8 characters, so 6 blanks
    // follow; counted as UTF-8 bytes they would make 11. A hex escape takes in every hex digit
    // after it, which is why d is written \x64 after \xF3, and why the "a" after \xF3 is a
    // separate literal.
    const PrintCase cases[] = {
        {"integer", "Print #1, 5", " 5 \r\n"},
        {"negative", "Print #1, -5", "-5 \r\n"},
        {"suffixed integers", "Print #1, 1%; 2&", " 1  2 \r\n"},
        {"real", "Print #1, -2.25", "-2.25 \r\n"},
        {"seven-digit coordinate", "Print #1, 5512345.678", " 5512345.678 \r\n"},
        {"fifteen digits", "Print #1, 0.1 + 0.2", " 0.3 \r\n"},
        {"small", "Print #1, 1E-9", " 1E-09 \r\n"},
        {"large", "Print #1, 1E20", " 1E+20 \r\n"},
        {"double suffix", "Print #1, 0.0#", " 0 \r\n"},
        {"true", "Print #1, TRUE", "-1 \r\n"},
        {"Str$ keeps the sign blank only", "Print #1, Str$(5); Str$(-2.5)", " 5-2.5\r\n"},
        {"Trim$ of Str$", "Print #1, \"CellBox\";Trim$(Str$(3));\"\"", "CellBox3\r\n"},
        {"texts joined by ;", "Print #1, \"a\"; \"b\" ; 1", "ab 1 \r\n"},
        {"closing ; keeps the line open", "Print #1, \"a\";\nPrint #1, \"b\"", "ab\r\n"},
        {"empty item", "Print #1,; \"x\" ;\nPrint #1, 2", "x 2 \r\n"},
        {"comma moves to the next zone", "Print #1, \"a\", \"b\"", "a             b\r\n"},
        {"empty print", "Print #1,", "\r\n"},
        {"Write # quotes texts", "Write #1, \"a\", 5, -1.5\nWrite #1,\"\"", "\"a\",5,-1.5\r\n\"\"\r\n"},
        {"Windows-1250", "Print #1, \"Łódź\"", QByteArray("\xA3\xF3\x64\x9F\r\n")},
        {"Windows-1250 amid ASCII counts characters for the zone", "Print #1, \"x\"; \"Łódź\"; 1, \"y\"",
         QByteArray("x\xA3\xF3\x64\x9F 1 " "      " "y\r\n")},
        {"Windows-1250 after ASCII within one text", "Print #1, \"Zaż\"; 1", QByteArray("Za\xBF 1 \r\n")},
        {"an open line of Windows-1250 counts for the next zone", "Print #1, \"Łó\";\nPrint #1, \"a\", \"b\"",
         QByteArray("\xA3\xF3" "a" "           " "b\r\n")},
        {"Eoln$ inside a line", "Print #1, \"A\"; Basic.Eoln$; 1", "A\r\n 1 \r\n"},
    };
    for (const PrintCase& c : cases) {
        // A new run for each row has a new temporary folder, so a program that writes nothing
        // reads back as "<missing>" and not as the output of the row before.
        MacroRun run;
        const auto r = run.Go(Program(QString::fromUtf8(c.statements)));
        EXPECT_TRUE(r.error.isEmpty()) << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(run.Read(QStringLiteral("out.txt")), c.expected) << c.name;
    }
}

// Reals are written from their shortest digits where that gives what "%.15g" gives: the same text for
// coordinates, fractions, whole numbers, both exponent forms, values on either side of the exponent
// thresholds, values of 16 and 17 digits, decimals of a few places and random bit patterns.
TEST(BasicPrint, RealsReadAsFifteenSignificantDigits)
{
    // to_chars with a precision of 15 is defined to give what printf's %.15g gives in the C
    // locale, so only the exponent letter needs changing. It writes no terminating zero; the end
    // pointer bounds both the replacement and the string.
    auto reference = [](double v) {
        char buf[64];
        char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15).ptr;
        std::replace(buf, end, 'e', 'E');
        return std::string(buf, end);
    };
    // The exponent form starts at 1e15 and below 0.0001: 1e14 is written out in full, 1e15 becomes
    // 1E+15. 9.999999999999999e14 has 16 digits and becomes 1E+15 only after rounding to 15, so
    // the form must be chosen from the rounded value.
    std::vector<double> values = {7500000.5, 5600000.25, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 1e-5, 1.5e-5, 0.0001,
                                  0.00012345, 1e14, 999999999999999.0, 1e15, 1234567890123456.0, 9.999999999999999e14,
                                  0.1, 123456789012345.6, 1e300, 5e-324, 1.7976931348623157e308, 2.5, 100, 1e20};
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    QRandomGenerator random(42);
    for (int k = 0; k < 20000; ++k) {
        const quint64 bits = random.generate64();
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        // Random bits can also form infinities and NaNs, which have no digits to compare.
        if (std::isfinite(v))
            values.push_back(v);
        // Magnitudes spread evenly over powers of two from 2^-60 to 2^59, which crosses both
        // exponent thresholds often; random bit patterns seldom fall there.
        values.push_back(std::ldexp(random.generateDouble(), static_cast<int>(random.bounded(-60, 60))));
        // Coordinates with three decimals, up to a million.
        values.push_back(std::round(random.generateDouble() * 1e9) / 1000.0);
        // Whole numbers below 2^51, thus up to 16 digits. Small exponents often give 0, which the
        // comparison passes over.
        values.push_back(std::floor(std::ldexp(random.generateDouble(), static_cast<int>(random.bounded(0, 52)))));
        // decimals of one to eight places, up to and past 15 digits
        const int places = static_cast<int>(random.bounded(1, 9));
        // The scale runs from 10 to 1e17. With a scale of 1e5 and two places, 0.12345 becomes
        // 12345 and then 123.45; with 1e17 the value has up to 17 digits and must be rounded.
        const double digits = std::pow(10.0, static_cast<double>(random.bounded(1, 18)));
        values.push_back(std::round(random.generateDouble() * digits) / std::pow(10.0, places));
    }
    // The inner loop walks a copy, because push_back may move the vector's storage while it is
    // being read.
    for (double v : {1.0, -1.0})
        for (double x : std::vector<double>(values))
            values.push_back(v * x);
    for (double v : values) {
        // Negating a zero gives -0, which the reference writes as "-0"; zero is left to the print
        // test, where 0.0# gives " 0 ".
        if (v == 0)
            continue;
        // An assertion, so that one broken rule stops at its first value and does not report
        // thousands.
        ASSERT_EQ(cadsim::basic::RealText(v).toStdString(), reference(v)) << v;
    }
}

// A value given what it holds itself (an array's element, the only owner of that array) takes it before
// it lets go of the array: under the address sanitizer a use after free otherwise.
TEST(BasicValues, AssignedFromWhatTheyHold)
{
    using cadsim::basic::Array;
    using cadsim::basic::Value;
    // Covers both assignment operators. Copying first makes a full copy and hands it to the move
    // assignment; moving takes the element into a local before the array is released.
    for (const bool moved : {false, true}) {
        // The pointer is moved into v so that v is the only owner. With a second owner the array
        // would outlive the assignment, and the test would pass whatever the order.
        auto array = std::make_shared<Array>();
        array->items = {Value::Text(QStringLiteral("held")), Value::Int(2)};
        Value v = Value::Arr(std::move(array));
        if (moved)
            v = std::move(v.array()->items[0]);
        else
            v = v.array()->items[0];
        ASSERT_EQ(v.kind, Value::Kind::Text);
        EXPECT_EQ(v.s(), QStringLiteral("held"));
        const Value number = Value::Real(2.5);
        // A number over a text has to free the text; after that s() and array() must answer their
        // shared empty values and not read the leftover bytes of the union.
        v = number;
        EXPECT_EQ(v.kind, Value::Kind::Real);
        EXPECT_EQ(v.s(), QString());
        EXPECT_FALSE(v.array());
    }
}

// Unlike a PrintCase, a row here holds a complete program with its own Open and Close, since many
// of them need further procedures or module-level lines.
struct ProgramCase {
    const char* name;
    const char* source; // writes its answer into {DIR}/out.txt
    QByteArray expected;
};

TEST(BasicStatements, ProgramsComputeWhatBasicComputes)
{
    // Some answers traced. The loops: n goes 0 to 3, then 13, 23, 33, then down to 30. The For
    // loop prints 10, 7 and 4, and leaves at 1. Sgn(-3) + Int(2.7) + Atn(0) is -1 + 2 + 0 = 1, and
    // Int(-2.5) is -3 because Int rounds down. Fill(n) + n is 1 + 5 = 6, where reading n before
    // the call would give 1.
    const ProgramCase cases[] = {
        {"a name with and without its suffix is one name",
         "Sub main\nDim ts$\nts = \"x\"\nOpen \"{DIR}/out.txt\" For Output As #1\nPrint #1, ts$; ts\nClose #1\nEnd Sub", "xx\r\n"},
        {"by reference and by value",
         "Sub Fill (a as Integer, ByVal b as Integer)\na = 7\nb = 9\nEnd Sub\n"
         "Sub main\nDim x as Integer, y as Integer\nCall Fill (x, y)\nFill x, y\nOpen \"{DIR}/out.txt\" For Output As #1\nPrint #1, x; y\nClose #1\nEnd Sub",
         " 7  0 \r\n"},
        {"a function assigns its name; called without its suffix",
         "Function Kind$ (t as Integer) as String\nSelect Case t \nCase 1, 2\nKind$ = \"low\"\nCase 3 To 5\nKind$ = \"mid\"\nCase Is > 100\nKind = \"huge\"\nCase Else\nKind$ = \"other\"\nEnd Select\nEnd Function\n"
         "Sub main\nOpen \"{DIR}/out.txt\" For Output As #1\nPrint #1, Kind(2); Kind(4); Kind(101); Kind$(50)\nClose #1\nEnd Sub",
         "lowmidhugeother\r\n"},
        {"Option Base 1 and fixed arrays",
         "Option Base 1\nSub main\ndim m(3,3) as Double\nm(3,3) = 2.5\nOpen \"{DIR}/out.txt\" For Output As #1\nPrint #1, LBound(m); UBound(m); UBound(m, 2); m(3,3)\nClose #1\nEnd Sub",
         " 1  3  3  2.5 \r\n"},
        {"For with Step, Exit For and Next with its variable",
         "Sub main\nDim i as Integer\nOpen \"{DIR}/out.txt\" For Output As #1\nFor i = 10 To 1 Step -3\nIf i < 3 Then\nExit For\nEnd If\nPrint #1, i;\nNext i\nPrint #1,\nClose #1\nEnd Sub",
         " 10  7  4 \r\n"},
        {"the loops",
         "Sub main\nDim n as Integer\nOpen \"{DIR}/out.txt\" For Output As #1\nDo While n < 3\nn = n + 1\nLoop\nDo\nn = n + 10\nLoop While n < 30\nDo\nn = n - 1\nLoop Until n <= 30\nPrint #1, n\nClose #1\nEnd Sub",
         " 30 \r\n"},
        {"GoTo a label out of nested blocks",
         "Sub main\nOpen \"{DIR}/out.txt\" For Output As #1\nIf 1 = 1 Then\nIf 2 = 2 Then\ngoto lab1\nEnd If\nEnd If\nPrint #1, \"skipped\"\nlab1:\nPrint #1, \"after\"\nClose #1\nEnd Sub",
         "after\r\n"},
        {"ElseIf, And Or Not, comparisons",
         "Sub main\nDim x as Double\nx = 2\nOpen \"{DIR}/out.txt\" For Output As #1\nIf x > 5 Then\nPrint #1, \"a\"\nElseIf (x>1)and(x<3) or Not(x=2) Then\nPrint #1, \"b\"\nElse\nPrint #1, \"c\"\nEnd If\nClose #1\nEnd Sub",
         "b\r\n"},
        {"continuation, tabs, case and the built-ins",
         "SUB MAIN\n\tDIM A AS DOUBLE\n\tA = Sgn(-3) + _\n   Int(2.7) + Atn(0)\n\topen \"{DIR}/out.txt\" for output as #1\n\tPRINT #1, a; Int(-2.5); Trim$(\"  x  \")\n\tclose #1\nend sub",
         " 1 -3 x\r\n"},
        {"members of records and whole records copied",
         "Sub main\nDim p1 as MbePoint\nDim p2 as MbePoint\np1.x = 1.5\np1.y = -2\np2 = p1\np1.x = 9\nOpen \"{DIR}/out.txt\" For Output As #1\nPrint #1, p2.x; p2.y; p1.x\nClose #1\nEnd Sub",
         " 1.5 -2  9 \r\n"},
        {"module-level Dim, an undeclared variable, Integer rounds half to even",
         "Dim vbcr as String\nSub main\nDim k as Integer\nvbcr = \"|\"\nk = 2.5\nstatus = k + 1\nOpen \"{DIR}/out.txt\" For Output As #1\nPrint #1, vbcr; k; status\nClose #1\nEnd Sub",
         "| 2  3 \r\n"},
        {"operands are taken left to right: the left one may fill what the right one reads",
         "Function Fill (n as Integer) as Integer\nn = 5\nFill = 1\nEnd Function\n"
         "Sub main\nDim n as Integer\nOpen \"{DIR}/out.txt\" For Output As #1\nIf Fill(n) = 1 And n = 5 Then\nPrint #1, \"left first\"\nEnd If\nClose #1\nEnd Sub",
         "left first\r\n"},
        {"a variable on the right is read after the call on the left wrote it",
         "Function Fill (n as Integer) as Integer\nn = 5\nFill = 1\nEnd Function\n"
         "Sub main\nDim n as Integer\nOpen \"{DIR}/out.txt\" For Output As #1\nPrint #1, Fill(n) + n; -Fill(n) * n\nClose #1\nEnd Sub",
         " 6 -5 \r\n"},
        {"FileExists and a one-line If",
         "Sub main\nOpen \"{DIR}/out.txt\" For Output As #1\nIf FileExists(\"{DIR}/out.txt\") Then Print #1, \"yes\" Else Print #1, \"no\"\nIf FileExists(\"{DIR}/none\") Then Print #1, \"yes\" Else Print #1, \"no\"\nClose #1\nEnd Sub",
         "yes\r\nno\r\n"},
    };
    for (const ProgramCase& c : cases) {
        MacroRun run;
        const auto r = run.Go(QString::fromUtf8(c.source));
        EXPECT_TRUE(r.error.isEmpty()) << c.name << ": line " << r.errorLine << ": " << r.error.toStdString();
        EXPECT_EQ(run.Read(QStringLiteral("out.txt")), c.expected) << c.name;
    }
}

TEST(BasicErrors, ACompileErrorIsJournalledWithItsLineAndNothingRuns)
{
    // The unclosed If stands after the Open, so a missing out.txt shows that the program is
    // compiled as a whole before its first statement runs.
    MacroRun run;
    const auto r = run.Go(QStringLiteral("Sub main\nOpen \"{DIR}/out.txt\" For Output As #1\nPrint #1, 1\nIf x Then\nClose #1\nEnd Sub\n"));
    EXPECT_FALSE(r.compiled);
    EXPECT_EQ(r.errorLine, 6); // End Sub before End If
    EXPECT_FALSE(QFile::exists(run.Path(QStringLiteral("out.txt"))));
    // An assertion, because the next check indexes the first line. Exactly one line also means
    // that no file was journalled.
    ASSERT_EQ(run.sim.journal.Lines().size(), 1);
    EXPECT_TRUE(run.sim.journal.Lines()[0].startsWith(QStringLiteral("basic test.bas compile error line 6: ")))
        << run.sim.journal.Lines()[0].toStdString();

    // In order: an unfinished expression, an unknown type, no Sub main, a label that does not
    // exist, a statement outside a Sub, and a text without its closing quote.
    for (const char* bad : {"Sub main\nx = (1 + \nEnd Sub", "Sub main\nDim a as Nonsense\nEnd Sub", "Sub other\nEnd Sub",
                            "Sub main\ngoto nowhere\nEnd Sub", "x = 1", "Sub main\nPrint #1, \"open\nEnd Sub"}) {
        MacroRun again;
        EXPECT_FALSE(again.Go(QString::fromLatin1(bad)).compiled) << bad;
    }
}

TEST(BasicErrors, ARuntimeErrorStopsTheMacroUnlessOnErrorResumeNext)
{
    const char* body = "Sub main\nDim k as Integer\nOpen \"{DIR}/out.txt\" For Output As #1\n%1Print #1, \"before\"\n"
                       "k = 40000\nPrint #1, \"after\"; k\nEnd Sub\n";
    MacroRun stops;
    // The empty argument is needed: it removes the %1, which would otherwise stay in the program.
    const auto r = stops.Go(QString::fromLatin1(body).arg(QString()));
    EXPECT_TRUE(r.compiled);
    EXPECT_EQ(r.status, RunResult::Status::RuntimeError);
    EXPECT_EQ(r.errorLine, 5);
    EXPECT_EQ(stops.Read(QStringLiteral("out.txt")), QByteArray("before\r\n")); // closed at the macro's end
    EXPECT_TRUE(stops.sim.journal.Text().contains(QStringLiteral("basic test.bas runtime error line 5: Overflow")));
    EXPECT_TRUE(stops.sim.journal.Text().contains(QStringLiteral("file out.txt")));

    MacroRun resumes;
    const auto r2 = resumes.Go(QString::fromLatin1(body).arg(QStringLiteral("On Error Resume Next\n")));
    EXPECT_EQ(r2.status, RunResult::Status::Done);
    // The failed assignment is skipped as a whole: k keeps its initial 0, neither cut off nor
    // wrapped.
    EXPECT_EQ(resumes.Read(QStringLiteral("out.txt")), QByteArray("before\r\nafter 0 \r\n"));
}

TEST(BasicErrors, LimitsEndEndlessLoopsAndRecursion)
{
    // Uses the 200000 steps set by MacroRun. The loop has no statement inside, so going round must
    // cost steps by itself.
    MacroRun loop;
    const auto r = loop.Go(QStringLiteral("Sub main\nDo\nLoop\nEnd Sub\n"));
    EXPECT_EQ(r.status, RunResult::Status::StepLimit);
    EXPECT_TRUE(loop.sim.journal.Text().contains(QStringLiteral("stopped after")));

    MacroRun resumed; // the step limit is not an error that Resume Next passes over
    EXPECT_EQ(resumed.Go(QStringLiteral("Sub main\nOn Error Resume Next\nDo While 1\nx = x + 1\nLoop\nEnd Sub\n")).status,
              RunResult::Status::StepLimit);

    // The depth limit has a status of its own and, like the step limit, is not passed over by the
    // Resume Next in main.
    MacroRun deep;
    const auto d = deep.Go(QStringLiteral("Sub Down (n as Integer)\nCall Down (n + 1)\nEnd Sub\nSub main\nOn Error Resume Next\nDown 1\nEnd Sub\n"));
    EXPECT_EQ(d.status, RunResult::Status::DepthLimit);

    struct Exhausting {
        const char* program;
        const char* error;
    };
    // Each row has to meet its own limit before the 200000 steps are used up, or the status would
    // be StepLimit. The file row writes 100002 bytes a line, so its eleventh line passes the
    // 1048576 bytes allowed below.
    const Exhausting exhausting[] = {
        {"Sub main\ns = \"ab\"\nDo\ns = s + s\nLoop\nEnd Sub\n", "Out of string space"},
        {"Sub main\nDim a(100000000) as Double\nEnd Sub\n", "bad array bounds"},
        {"Sub Grow (n as Integer)\nDim a(99999) as Double\nGrow n + 1\nEnd Sub\nSub main\nGrow 1\nEnd Sub\n", "Out of memory"},
        {"Sub main\nOpen \"{DIR}/big\" For Output As #1\nDo\nPrint #1, Space$(100000)\nLoop\nEnd Sub\n", "Disk full"},
    };
    for (const Exhausting& e : exhausting) {
        MacroRun run;
        run.limits.maxOutputBytes = 1 << 20;
        const auto r = run.Go(QString::fromLatin1(e.program));
        EXPECT_EQ(r.status, RunResult::Status::RuntimeError) << e.program;
        EXPECT_EQ(r.error, QLatin1String(e.error)) << e.program;
    }

    // Deep nesting and long chains must come back as compile errors and not use up the stack. The
    // chain of 20000 additions is well formed, so it is refused for its length alone.
    MacroRun nested;
    EXPECT_FALSE(nested.Go(QStringLiteral("Sub main\nx = ") + QString(5000, QLatin1Char('(')) + QStringLiteral("1\nEnd Sub\n")).compiled);
    QString chain = QStringLiteral("Sub main\nx = 1");
    for (int k = 0; k < 20000; ++k)
        chain += QStringLiteral(" + 1");
    EXPECT_FALSE(nested.Go(chain + QStringLiteral("\nEnd Sub\n")).compiled);
}

// Copying a long text costs steps by its length, and a program that keeps ever more texts ends at the
// memory budget as its error.
TEST(BasicErrors, CostlyStatementsAndGrowingDataEndTheRun)
{
    // One copy of 65537 characters costs about 1024 steps at 64 characters a step, so a million
    // steps allow some 976 copies and, at one line per hundred, about 9 lines. If length cost
    // nothing, the file would have far more than the 20 allowed.
    MacroRun copies;
    copies.limits.maxSteps = 1'000'000;
    const auto c = copies.Go(QStringLiteral("Sub main\ns = Space$(65536)\nOpen \"{DIR}/n.txt\" For Output As #1\n"
                                            "Do\nu = s & \"a\"\nn = n + 1\nIf n Mod 100 = 0 Then Print #1, n\nLoop\nEnd Sub\n"));
    EXPECT_EQ(c.status, RunResult::Status::StepLimit);
    EXPECT_LT(copies.Read(QStringLiteral("n.txt")).count('\n'), 20) << "about 1000 copies of 64 K characters";

    MacroRun grows;
    // The texts have 800000 characters, about 12500 steps each, so the usual 200000 steps would
    // end the run after some 16 of them. The higher limit lets memory run out first: at two bytes
    // a character, about 42 such texts fill 64 MB. Appending i makes each a new text and not a
    // shared copy of s.
    grows.limits.maxSteps = 20'000'000;
    grows.limits.maxMemoryBytes = 64 << 20;
    const auto g = grows.Go(QStringLiteral("Sub main\nDim a(99999) As String\ns = Space$(100000)\ns = s & s\ns = s & s\n"
                                           "s = s & s\nFor i = 0 To 99999\na(i) = s & i\nNext\nEnd Sub\n"));
    EXPECT_EQ(g.status, RunResult::Status::RuntimeError);
    EXPECT_EQ(g.error, QStringLiteral("Out of memory"));
}

// Even rounds draw single characters from the alphabet, which gets further into the parser; odd
// rounds draw any byte. The length is 0 to 399, so empty programs occur too.
TEST(BasicErrors, RandomBytesNeverCrashOrHang)
{
    QRandomGenerator random(20261215);
    const QByteArray alphabet = "Sub main End If Then Do Loop For Next Print #1, ( ) \" ; : _ \n\r\t = + - * / . % & $ # 1 2.5E3 Dim As New MbeElement Call";
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        const int n = static_cast<int>(random.bounded(400));
        for (int k = 0; k < n; ++k)
            bytes += round % 2 ? static_cast<char>(random.bounded(256)) : alphabet[static_cast<qsizetype>(random.bounded(alphabet.size()))];
        MacroRun run;
        run.limits.fileRoot = run.Dir();
        // The result is ignored, as any outcome will do. Latin-1 turns each byte into one
        // character, so all 256 values reach the compiler; a program that happens to loop is ended
        // by the step limit.
        run.Go(QString::fromLatin1(bytes));
    }
    // There is nothing to compare: getting here without a crash or a hang is the pass.
    SUCCEED();
}

} // namespace
