// The generated keyins and commands as text, the justification and weight tables whole, and the
// names and texts from outside as the commands carry them or refuse them.
#include "cadlink/drawing/Blocks.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/drawing/Lines.h"
#include "cadlink/drawing/Parameters.h"
#include "cadlink/drawing/Symbology.h"
#include "cadlink/drawing/Texts.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/texts/CadTexts.h"

#include <functional>
#include <gtest/gtest.h>

using namespace hookplane;

namespace {

std::string Std(const QString& s)
{
    return s.toStdString();
}

TEST(DrawingTexts, Golden)
{
    const std::pair<QString, const char*> rows[] = {
        {UstnLineKeyin(200, 100, 0, 200, 110, 0), "place line;xy=200.0000,100.0000;xy=200.0000,110.0000;nocommand"},
        {UstnLineKeyin(200, 100, 5, 200, 110, 0), "place line;xy=200.0000,100.0000,5.0000;xy=200.0000,110.0000,0.0000;nocommand"},
        {AcadLineCommand(200, 100, 0, 200, 110, 0), "_LINE 200.0000,100.0000,0.0000 200.0000,110.0000,0.0000\r\r"},
        {UstnRectKeyin(0, 0, 20, 10), "active fill off;place block orthogonal;xy=0.000000,0.000000;xy=20.000000,10.000000;null"},
        {AcadRectCommand(0, 0, 20, 10), "_Rectangle 0.000,0.000\r20.000,10.000\r"},
        {AcadRectCommand(-0.0001, 0, 1, 1), "_Rectangle -0.000,0.000\r1.000,1.000\r"},
        {UstnTextKeyin(7000, 5000, 0, QStringLiteral("A1")), "P,PTEXT;T,A1;xy=7000.000000,5000.000000,0.000000;null"},
        {AcadTextCommand(1, 2, 0, AcadTextTyped(QStringLiteral("A B"), false), 25, 30, false, false),
         "_-TEXT\r1.000000,2.000000,0.000000\r-30.00000000\rA B\r"},
        {AcadTextCommand(1, 2, 0, AcadTextTyped(QStringLiteral("A\r\nB"), true), 30, 0, true, true),
         "_TEXT _J\r_MC\r1.000000,2.000000,0.000000\r\r0.00000000\rA\rB\r\r"},
        {AcadTextCommand(1, 2, 0, AcadTextTyped(QStringLiteral("A\rB\n(x)"), false), 99, 0, false, false),
         "_-TEXT _J\r_BL\r1.000000,2.000000,0.000000\r0.00000000\rA B (x)\r"},
        {UstnCellKeyin(1, 2, 3, 2.5, QStringLiteral("KRZ;X")), "as=2.500000;ar=KRZ_X;xy=1.000000,2.000000,3.000000"},
        {UstnCellKeyin(1, 2, -0.0000001, 1, {}), "as=1.000000;place cell relative;xy=1.000000,2.000000,-0.000000"},
        {AcadInsertCommand(QStringLiteral("(command)\r"), false, QStringLiteral("C:\\blocks\\cross.dwg"), 1, 2, 0, 2, 30),
         "(command)\r_-INSERT\rC:\\\\blocks\\\\cross.dwg\r_X\r2.000000\r_Y\r2.000000\r_ROTATE\r330.000000d\r"
         "1.000000,2.000000,0.000000\r\x1b"},
        {AcadInsertCommand({}, true, QStringLiteral("K"), 1, 2, 0, 1, 0),
         "(command \"_INSERT\")\rK\r_X\r1.000000\r_Y\r1.000000\r_R\r0.000000d\r1.000000,2.000000,0.000000\r\x1b"},
        {AcadInsertCommand({}, false, QStringLiteral("/b/Bloki mapy/(k).dwg"), 1, 2, 0, 1, 0),
         "_-INSERT\r\"/b/Bloki mapy/(k).dwg\"\r_X\r1.000000\r_Y\r1.000000\r_ROTATE\r0.000000d\r1.000000,2.000000,0.000000\r\x1b"},
        {UstnLevelKeyin(QStringLiteral("A_1")), "lv=A_1;level create A_1;lv=A_1"},
        {UstnLevelKeyin(QStringLiteral("my level")), "lv=my level;level create \"my level\";lv=my level;lv=\"my level\""},
        {AcadLayerCommand(QStringLiteral("(command)\r"), cadAcad, QStringLiteral("a_b")), "(command)\r_-layer\r_n\ra_b\r_s\ra_b\r\r"},
        {AcadLayerCommand({}, cadIcad, QStringLiteral("my layer")),
         "(command \"_layer\")\r_n\r\"my layer\"\r_s\r\"my layer\"\r\r"},
        {AcadLayerCommand({}, cadAcad, QStringLiteral("(x)")), "_-layer\r_n\r\"(x)\"\r_s\r\"(x)\"\r\r"},
        {AcadColorCommand(QStringLiteral("P\r"), cadAcad, 0, -1), "P\r_-Color\rbylayer\r"},
        {AcadColorCommand(QStringLiteral("P\r"), cadIcad, 250, 3), "P\r_-Color\r3\r"},
        {AcadColorCommand(QStringLiteral("P\r"), cadIcad, 215, 3), "P\r(command \"_COLOR\" \"3\")\r"},
        {TextSizeKeyin(2.5, 2.5, -1), "th=2.5000000;tw=2.5000000"},
        {TextSizeKeyin(-1, -1, 0.25), "active txslant 0.2500000"},
        {TextSizeKeyin(-1, -1, -1), ""},
        {JustificationKeyin(JustificationCode(255), 8.11f), "active txj=LB"},
        {JustificationKeyin(30, 8.1109357f), "textstyleset singlelinejust=centercenter"},
        {JustificationKeyin(3, 10.0f), "textstyleset singlelinejust="},
        {ActiveAngleKeyin(30, 0, 0), "active angle 330.00000000"},
        {ActiveAngleKeyin(30, 1, 0), "active angle 120.00000000"},
        {ActiveAngleKeyin(30, 0, 3), "active angle 5.75958653"},
        {ActiveAngleKeyin(30, 0, 2), "active angle 366.66666667"},
        {ActiveAngleKeyin(30, -1, -1), "active angle 30.00000000"},
        {ConfigVarLisp(QStringLiteral("/t/a"), QStringLiteral("DWGPREFIX")),
         "(setq f (open \"/t/a\" \"a\"))\r(princ (getvar \"DWGPREFIX\") f)\r(print DWGPREFIX f)\r(close f)\r"},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(Std(text), std::string(expected));
    EXPECT_EQ(AngleQueryMacro(QStringLiteral("/t/q.tmp")).join(u'|'),
              QStringLiteral("Sub main|Dim a1 as String|Dim a2 as String|On Error Resume Next|"
                             "a1=MbeCExpressionstring(\"tcb->tentsubmode\")|a2=MbeCExpressionstring(\"tcb->anglefmt\")|"
                             "Open \"/t/q.tmp\" For Output As #1|Write #1,a1|Write #1,a2|Close #1|End Sub"));
    EXPECT_EQ(ConfigVarMacro(QStringLiteral("/t/c"), QStringLiteral("MS_DEF")).join(u'|'),
              QStringLiteral("Sub main|Dim vv as String|vv = MbeGetConfigVar(\"MS_DEF\")|Open \"/t/c\" For Output As #1|"
                             "Print #1,vv|Close #1|End Sub"));
}

TEST(DrawingTexts, JustificationTableWhole)
{
    struct Row {
        int code;
        int ustn; // -1: nothing is set
        const char* shortName;
        const char* longName;
        int alignment; // -1: nothing is set
        int attachment;
        const char* option;
    };
    const Row rows[] = {
        {0, 0, "LT", "lefttop", 6, 1, "TL"},          {6, 6, "CT", "centertop", 7, 2, "TC"},
        {2, 12, "RT", "righttop", 8, 3, "TR"},        {24, 1, "LC", "leftcenter", 9, 4, "ML"},
        {30, 7, "CC", "centercenter", 10, 5, "MC"},   {26, 13, "RC", "rightcenter", 11, 6, "MR"},
        {8, 16, "LB", "leftbottom", 12, 7, "BL"},     {14, 20, "CB", "centerbottom", 13, 8, "BC"},
        {10, 24, "RB", "rightbottom", 14, 9, "BR"},   {25, 2, "LB", "leftdescender", -1, -1, "L"},
        {31, 8, "CB", "centerdescender", 1, 8, "C"},  {27, 14, "RB", "rightdescender", 2, 9, "R"},
        {3, -1, "LB", "", 0, 1, "BL"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        const Justification& j = JustificationOf(r.code);
        EXPECT_EQ(j.ustnValue.value_or(-1), r.ustn);
        EXPECT_STREQ(j.shortName, r.shortName);
        EXPECT_STREQ(j.longName, r.longName);
        EXPECT_EQ(j.alignment.value_or(-1), r.alignment);
        EXPECT_EQ(j.attachment.value_or(-1), r.attachment);
        EXPECT_STREQ(j.option, r.option);
        if (j.alignment && *j.alignment > 0) {
            // The vertical and horizontal pair names the same alignment.
            const int v = j.vertical, h = j.horizontal;
            EXPECT_EQ(v > 0 ? 6 + (3 - v) * 3 + h : h, *j.alignment);
        }
    }
    EXPECT_EQ(JustificationCode(255), 25);
    EXPECT_EQ(JustificationCode(-1), 25);
    EXPECT_EQ(JustificationCode(256 + 30), 30);
}

TEST(DrawingTexts, WeightTablesWhole)
{
    const std::pair<int, int> toLineweight[] = {{-1, -1}, {0, 15},   {1, 18},   {2, 25},   {3, 35},   {4, 50},  {5, 70},
                                                {6, 100}, {7, 120},  {8, 140},  {9, 158},  {12, 158}, {13, 158}, {14, 200},
                                                {15, 211}, {-2, 211}, {99, 211}};
    for (const auto& [weight, lineweight] : toLineweight)
        EXPECT_EQ(UstnWeightToLineweight(weight), lineweight) << weight;
    const std::pair<int, int> toWeight[] = {{-1, -1}, {18, 1}, {20, 1},  {25, 2},  {30, 2},  {35, 3},  {40, 3},  {50, 4},
                                            {53, 4},  {60, 4}, {70, 5},  {80, 5},  {90, 6},  {100, 6}, {106, 6}, {120, 7},
                                            {140, 8}, {158, 9}, {200, 14}, {211, 15}, {0, 0}, {5, 0},  {9, 0},   {13, 0}, {15, 0}};
    for (const auto& [lineweight, weight] : toWeight)
        EXPECT_EQ(LineweightToUstnWeight(lineweight), weight) << lineweight;
}

// A name or text that the command or keyin cannot carry is refused before anything is built.
TEST(DrawingTexts, NamesAndTextsACommandCannotCarryAreRefused)
{
    const std::function<QString()> refused[] = {
        [] { return UstnTextKeyin(0, 0, 0, QStringLiteral("A;B")); },
        [] { return UstnTextKeyin(0, 0, 0, QStringLiteral("A\rB")); },
        [] { return UstnCellKeyin(0, 0, 0, 1, QStringLiteral("K\"1")); },
        [] { return UstnLevelKeyin(QStringLiteral("a\x1b")); },
        [] { return AcadInsertCommand({}, false, QStringLiteral("a\"b.dwg"), 0, 0, 0, 1, 0); },
        [] { return AcadInsertCommand({}, false, QString(), 0, 0, 0, 1, 0); },
        [] { return AcadLayerCommand({}, cadAcad, QStringLiteral("x\ry")); },
        [] { return AcadTextTyped(QStringLiteral("(entdel (entlast))"), false); },
        [] { return AcadTextTyped(QStringLiteral("!a"), false); },
        [] { return AcadTextTyped(QStringLiteral("A\r\r(entdel (entlast))"), true); },
        [] { return AcadTextTyped(QStringLiteral("A\x1b"), false); },
    };
    for (size_t i = 0; i < std::size(refused); ++i)
        EXPECT_THROW(refused[i](), cadtext::TextRefused) << i;
}

TEST(DrawingTexts, ElementKindsByName)
{
    struct Row {
        const char* name;
        int type;
        int32_t cad;
        int32_t version;
        int kind;
    };
    const Row rows[] = {
        {"AcDbMline", 5, cadAcad, 0, 40},          {"AcDb3dPolyline", 5, cadAcad, 0, 2},
        {"AcDb2dPolyline", 5, cadAcad, 0, 22},     {"AcDbPolyline", 5, cadAcad, 0, 25},
        {"AcDbBlockReference", 7, cadAcad, 0, 6},  {"AcDbRasterImage", 16, cadAcad, 0, 18},
        {"AcDbArc", 4, cadAcad, 0, 4},             {"AcDbLine", 19, cadAcad, 0, 21},
        {"AcDbMText", 21, cadAcad, 0, 33},         {"AcDbText", 32, cadAcad, 0, 33},
        {"AcDbPoint", 3, cadAcad, 0, 24},          {"AcDbCircle", 8, cadAcad, 0, 7},
        {"LightweightPolyline", 1, cadAcad, 0, 22}, {"Polyline", 1, cadIcad, 215, 22},
        {"LightweightPolyline", 1, cadIcad, 215, 25}, {"Polyline", 1, cadIcad, 216, 25},
        {"", 9, cadAcad, 0, 9},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ElementKindOfName(QLatin1String(r.name), r.type, r.cad, r.version), r.kind) << r.name << " " << r.version;
}

} // namespace
