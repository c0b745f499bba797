// The generated programs of the input routes against golden files written from the CAD-side listings
// (the polygon's AutoLISP in its mended form: click order, six decimals), and the prompt escapes.
#include "cadlink/input/InputTexts.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace hookplane::input;

namespace {

QString Golden(const char* name)
{
    QFile f(QStringLiteral(SHEETSMITH_SOURCE_DIR "/cadlink/input/tests/golden/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

std::string Text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

TEST(InputTexts, MacrosMatchTheirGoldenFiles)
{
    const QString prompt = QStringLiteral("{PROMPT}");
    const struct {
        const char* golden;
        QStringList lines;
    } rows[] = {
        {"point.bas", UstnPointMacro(prompt, QStringLiteral("{STATE}"), QStringLiteral("{POINT}"))},
        {"shape.bas", UstnShapeMacro(QStringLiteral("{POINTS}"), QStringLiteral("{DONE}"))},
        {"rect.bas", UstnRectMacro(prompt, QStringLiteral("{RESULT}"), QStringLiteral("{MARKER}"))},
        {"pick.bas", UstnPickMacro(prompt, QStringLiteral("{RESULT}"), QStringLiteral("{MARKER}"))},
        {"zoom.bas", UstnZoomCenterMacro(prompt, QStringLiteral("{VIEW}"), QStringLiteral("{TY}"), QStringLiteral("{TX}"))},
        {"selection.bas", UstnSelectionExtentMacro(QStringLiteral("{FILE}"))},
        {"extents.bas", UstnDrawingExtentsMacro(QStringLiteral("{FILE}"))},
        {"point.lsp", LispPointDefinitions()},
        {"shape.lsp", LispShapeDefinitions()},
        {"rect.lsp", LispRectDefinitions()},
        {"pick.lsp", LispPickDefinitions()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Text(row.lines), Golden(row.golden).toStdString()) << row.golden;
}

TEST(InputTexts, PromptsCannotLeaveTheirStringLiterals)
{
    const QString prompt = QStringLiteral("Kliknij \"A\\B\"\rdalej\n");
    EXPECT_EQ(BasicPrompt(prompt), QStringLiteral("Kliknij  A\\B  dalej "));
    EXPECT_EQ(LispText(prompt), QStringLiteral("Kliknij \\\"A\\\\B\\\"\\rdalej\\n"));
    // The answer path goes with "/" in place of "\" and is escaped as well.
    EXPECT_EQ(LispInputVariables(QStringLiteral("Wskaż"), QStringLiteral("C:\\tmp\\a\"b")),
              QStringLiteral("(setq vt_msg \"\\nWskaż\")\r(setq vtfp \"C:/tmp/a\\\"b\")\r"));
    EXPECT_EQ(LispInputProgram(QStringLiteral("p"), QStringLiteral("/t/f"), {QStringLiteral("(a)"), QStringLiteral("(b)")}),
              QStringLiteral("(setq vt_msg \"\\np\")\r(setq vtfp \"/t/f\")\r(a)\r(b)\r"));
}

} // namespace
