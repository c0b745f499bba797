// How values print: prin1 and princ forms, reals to six significant digits, rtos with DIMZIN, and what
// print and princ write to a file.
#include "cadsim/lisp/Printer.h"
#include "cadsim/lisp/tests/LispTestSupport.h"

using cadsim::lisp::PrintStyle;
using cadsim::lisp::PrintValue;
using cadsim::lisp::Value;

namespace {

struct PrintRow {
    const char* expression;
    const char* prin1;
    const char* princ;
};

class Printing : public ::testing::TestWithParam<PrintRow> {};

TEST_P(Printing, Prin1AndPrincForms)
{
    lisptest::LispSim cad(QStringLiteral("autocad"));
    Value v;
    ASSERT_TRUE(cad.lisp().EvaluateText(QString::fromUtf8(GetParam().expression), &v)) << cad.Lines("lisp").toStdString();
    EXPECT_EQ(PrintValue(v, PrintStyle::Prin1).toStdString(), GetParam().prin1);
    EXPECT_EQ(PrintValue(v, PrintStyle::Princ).toStdString(), GetParam().princ);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Printing,
    ::testing::Values(PrintRow{"42", "42", "42"}, PrintRow{"-7", "-7", "-7"},
                      // 32-bit integers wrap as in AutoCAD
                      PrintRow{"(1+ 2147483647)", "-2147483648", "-2147483648"},
                      PrintRow{"2.0", "2.0", "2.0"}, PrintRow{"0.1", "0.1", "0.1"}, PrintRow{"1.5e-7", "1.5e-07", "1.5e-07"},
                      // a seven-digit coordinate loses its last digits
                      PrintRow{"5600123.45", "5.60012e+06", "5.60012e+06"}, PrintRow{"1e6", "1.0e+06", "1.0e+06"},
                      PrintRow{"123456.0", "123456.0", "123456.0"},
                      PrintRow{"\"say \\\"hi\\\" C:\\\\tmp\\n\"", "\"say \\\"hi\\\" C:\\\\tmp\\n\"", "say \"hi\" C:\\tmp\n"},
                      PrintRow{"'(1 \"a\" 2.5 (b))", "(1 \"a\" 2.5 (B))", "(1 a 2.5 (B))"},
                      PrintRow{"'(8 . \"Osie\")", "(8 . \"Osie\")", "(8 . Osie)"}, PrintRow{"(cons 1 2.0)", "(1 . 2.0)", "(1 . 2.0)"},
                      PrintRow{"nil", "nil", "nil"}, PrintRow{"'()", "nil", "nil"}, PrintRow{"(list nil T)", "(nil T)", "(nil T)"},
                      PrintRow{"(rtos 5600123.45 2 6)", "\"5600123.45\"", "5600123.45"},
                      PrintRow{"(strcase \"ąbc\")", "\"ĄBC\"", "ĄBC"}),
    [](const auto& info) { return lisptest::RowName(info.param.expression, info.index); });

struct RtosRow {
    double value;
    int decimals;
    int dimzin;
    const char* text;
};

class Rtos : public ::testing::TestWithParam<RtosRow> {};

// rtos keeps every digit of a coordinate; DIMZIN 8 drops trailing zeros and a bare point.
TEST_P(Rtos, DecimalModeFollowsDimzin)
{
    lisptest::LispSim cad(QStringLiteral("autocad"));
    const RtosRow& r = GetParam();
    cad.Script(QStringLiteral("variable DIMZIN %1").arg(r.dimzin));
    Value v;
    ASSERT_TRUE(cad.lisp().EvaluateText(QStringLiteral("(rtos %1 2 %2)").arg(QString::number(r.value, 'g', 17)).arg(r.decimals), &v));
    EXPECT_EQ(PrintValue(v, PrintStyle::Princ).toStdString(), r.text);
}

INSTANTIATE_TEST_SUITE_P(Table, Rtos,
                         ::testing::Values(RtosRow{5600123.45, 6, 0, "5600123.450000"}, RtosRow{5600123.45, 6, 8, "5600123.45"},
                                           RtosRow{2.0, 6, 0, "2.000000"}, RtosRow{2.0, 6, 8, "2"},
                                           RtosRow{-0.0000001, 6, 0, "0.000000"}, RtosRow{1234.5678, 2, 0, "1234.57"},
                                           RtosRow{-12.4, 0, 8, "-12"}, RtosRow{1.0 / 3, 8, 8, "0.33333333"}),
    [](const auto& info) { return lisptest::RowName(std::string("dimzin") + std::to_string(info.param.dimzin) + "_" + info.param.text, info.index); });

// print writes a line feed, the prin1 form and a blank; princ writes the text as it is.
TEST(PrintToFile, PrintAndPrincBytes)
{
    lisptest::LispSim cad(QStringLiteral("autocad"));
    const QString path = cad.File(QStringLiteral("out.txt"));
    ASSERT_TRUE(cad.lisp().EvaluateText(QStringLiteral("(setq f (open \"%1\" \"w\")) (print \"a\\\"b\" f) (print 5600123.45 f)"
                                                       " (princ \"\\nx\\\\y\" f) (print '(1 . \"z\") f) (close f)")
                                            .arg(path)));
    EXPECT_EQ(cad.Read(QStringLiteral("out.txt")), QByteArray("\n\"a\\\"b\" \n5.60012e+06 \nx\\y\n(1 . \"z\") "));
    // "a" appends, and text goes out in Windows-1250
    ASSERT_TRUE(cad.lisp().EvaluateText(QStringLiteral("(setq f (open \"%1\" \"a\")) (princ \"ł\" f) (close f)").arg(path)));
    EXPECT_TRUE(cad.Read(QStringLiteral("out.txt")).endsWith("(1 . \"z\") \xB3"));
    // a missing folder gives nil
    Value v;
    ASSERT_TRUE(cad.lisp().EvaluateText(QStringLiteral("(open \"%1/none/x.txt\" \"w\")").arg(cad.tree.path()), &v));
    EXPECT_EQ(v, nullptr);
}

// With files written in parts, a file longer than the given size holds half its bytes when the program
// has closed it, and all of them once the command has ended; a shorter one is whole at once.
TEST(PrintToFile, LongerFilesComeInTwoPartsWhenTheCommandEnds)
{
    const struct {
        const char* fault;
        const char* text; // princ'ed into the file
        QByteArray closed, ended;
    } cases[] = {
        {"write-in-parts", "abcdef", "abc", "abcdef"},
        {"write-in-parts 6", "abcdef", "abcdef", "abcdef"},
        {"write-in-parts 5", "abcdef", "abc", "abcdef"},
        {"write-in-parts 5", "a", "a", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + c.text);
        lisptest::LispSim cad(QStringLiteral("autocad"));
        cad.Script(QLatin1String(c.fault));
        const QString path = cad.File(QStringLiteral("out.txt"));
        ASSERT_TRUE(cad.lisp().EvaluateText(
            QStringLiteral("(setq f (open \"%1\" \"w\")) (princ \"%2\" f) (close f)").arg(path, QLatin1String(c.text))));
        EXPECT_EQ(cad.Read(QStringLiteral("out.txt")), c.closed);
        cad.sim.state().EndCommand();
        EXPECT_EQ(cad.Read(QStringLiteral("out.txt")), c.ended);
    }
}

// print with no argument writes a line to the command line and gives the null symbol, which the
// command line does not echo.
TEST(PrintToFile, PrintWithoutArgumentWritesALine)
{
    lisptest::LispSim cad(QStringLiteral("autocad"));
    cad.Type(QStringLiteral("(print)\r(princ \"x\")\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline")).toStdString(), "cmdline text \"\\n\"\ncmdline text \"x\"\ncmdline -> \"x\"\n");
}

} // namespace
