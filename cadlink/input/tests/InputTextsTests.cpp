// The generated programs of the input routes: the MicroStation macros against the BASIC fixtures that
// cadsim's macro tests run (8-bit, CR LF), the AutoLISP against golden files written from the CAD-side
// listings (the polygon's in its mended form: click order, six decimals); and the prompt escapes.
#include "cadlink/input/InputTexts.h"
#include "cadlink/texts/CadTexts.h"

#include "platform/os/TextCodec.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace hookplane::input;

namespace {

QString Golden(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QString text = os::DecodeText(f.readAll());
    text.remove(QLatin1Char('\r'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

std::string Text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

TEST(InputTexts, MacrosMatchTheFixturesCadsimRuns)
{
    const auto in = [](const char* name) { return QStringLiteral("{DIR}/") + QLatin1String(name); };
    const struct {
        const char* fixture;
        QStringList lines;
    } rows[] = {
        {"point.bas", UstnPointMacro(QStringLiteral("Wskaż punkt"), in("pt_"), in("pt"))},
        {"polygon.bas", UstnShapeMacro(in("shape.tmp"), in("shape_.tmp"))},
        {"rectangle.bas", UstnRectMacro(QStringLiteral("Wskaż prostokąt"), in("rect.tmp"), in("rect_.tmp"))},
        {"pick.bas", UstnPickMacro(QStringLiteral("Wskaż element"), in("pick.tmp"), in("pick_.tmp"))},
        {"zoom.bas", UstnZoomCenterMacro(QStringLiteral("Pokaż punkt"), QStringLiteral("1"), QStringLiteral("7500123.250000"),
                                         QStringLiteral("5600456.500000"))},
        {"selection.bas", UstnSelectionExtentMacro(in("selection.tmp"))},
        {"extents.bas", UstnDrawingExtentsMacro(in("extents.tmp"))},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Text(row.lines), Golden(testsupport::TestDataPath(QStringLiteral("basic/") + QLatin1String(row.fixture))).toStdString())
            << row.fixture;
}

TEST(InputTexts, LispMatchesItsGoldenFiles)
{
    const struct {
        const char* golden;
        QStringList lines;
    } rows[] = {
        {"point.lsp", LispPointDefinitions()},
        {"shape.lsp", LispShapeDefinitions()},
        {"rect.lsp", LispRectDefinitions()},
        {"pick.lsp", LispPickDefinitions()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Text(row.lines), Golden(QStringLiteral(SHEETSMITH_SOURCE_DIR "/cadlink/input/tests/golden/") + QLatin1String(row.golden)).toStdString())
            << row.golden;
}

TEST(InputTexts, PromptsCannotLeaveTheirStringLiterals)
{
    const QString prompt = QStringLiteral("Kliknij \"A\\B\"\rdalej\n");
    EXPECT_TRUE(UstnPointMacro(prompt, QStringLiteral("s"), QStringLiteral("p"))
                    .contains(QStringLiteral("MbeWritePrompt \"Kliknij  A\\B  dalej \"")));
    EXPECT_EQ(LispInputVariables(prompt, QStringLiteral("f")),
              QStringLiteral("(setq vt_msg \"\\nKliknij \\\"A\\\\B\\\"\\rdalej\\n\")\r(setq vtfp \"f\")\r"));
    // A control character that neither language can carry ends the input before anything is sent.
    EXPECT_THROW(UstnPointMacro(QStringLiteral("a\x1b b"), QStringLiteral("s"), QStringLiteral("p")), cadtext::TextRefused);
    EXPECT_THROW(LispInputVariables(QStringLiteral("a\x1b b"), QStringLiteral("f")), cadtext::TextRefused);
    // The answer path goes with "/" in place of "\" and is escaped as well.
    EXPECT_EQ(LispInputVariables(QStringLiteral("Wskaż"), QStringLiteral("C:\\tmp\\a\"b")),
              QStringLiteral("(setq vt_msg \"\\nWskaż\")\r(setq vtfp \"C:/tmp/a\\\"b\")\r"));
    EXPECT_EQ(LispInputProgram(QStringLiteral("p"), QStringLiteral("/t/f"), {QStringLiteral("(a)"), QStringLiteral("(b)")}),
              QStringLiteral("(setq vt_msg \"\\np\")\r(setq vtfp \"/t/f\")\r(a)\r(b)\r"));
}

} // namespace
