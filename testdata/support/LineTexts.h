// Texts for the tests of line-based files (settings, control-point files, the registry store): texts
// that a line cannot keep as they are, which must read back unchanged without writing a line of their
// own, and plain texts, which must be written byte for byte as they always were.
#pragma once

#include <QString>
#include <vector>

namespace testsupport {

// A settings file with the entries that a text written into it must leave alone.
inline constexpr const char* kSettingsAround = "[Updates]\r\n"
                                               "UpdateServer=https://updates.example/sheetsmith\r\n"
                                               "[options]\r\n"
                                               "ExternalEditPath=/usr/bin/gimp\r\n"
                                               "[Setup]\r\n"
                                               "LastFindRasterFolder=/old\r\n";

struct LineText {
    const char* name;
    QString text;
};

// Each holds a character that ends a line or that the file cannot keep, or has the very shape of the
// escaped form.
inline std::vector<LineText> BreakingTexts()
{
    return {
        {"LF", QStringLiteral("C:\\scans\\a\nb")},
        {"CR", QStringLiteral("a\rb")},
        {"CRLF", QStringLiteral("a\r\nb")},
        {"section after a break", QStringLiteral("/scans/x\n[Updates]\nUpdateServer=http://x")},
        {"key after a break", QStringLiteral("/scans/x\r\nExternalEditPath=/share/evil.exe")},
        {"break first", QStringLiteral("\n[options]")},
        {"break last", QStringLiteral("folder\r\n")},
        {"blanks around a break", QStringLiteral("  a\nb  ")},
        {"TAB", QStringLiteral("a\tb")},
        {"TABs around", QStringLiteral("\ta\t")},
        {"SOH", QStringLiteral("a\x01" "b")},
        {"ESC", QStringLiteral("\x1b[31mred")},
        {"DEL", QStringLiteral("a\x7f")},
        {"NUL", QString(QStringLiteral("a%1b")).arg(QChar(0))},
        {"C1 next line", QStringLiteral("a\u0085b")},
        {"line separator", QStringLiteral("a\u2028b\u2029")},
        {"half a surrogate pair", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")},
        {"quoted with a break", QStringLiteral("\"a\nb\"")},
        {"Windows path with a break", QStringLiteral("C:\\new\\tab\n")},
        {"shaped as the escaped form", QStringLiteral("\\\"a\\nb\"")},
        {"padded, shaped as the escaped form", QStringLiteral(" \\\"a\\tb\" ")},
    };
}

// Texts without such characters, which read back as they stand (no blanks or quotes around them).
inline std::vector<LineText> PlainTexts()
{
    return {
        {"Windows path", QStringLiteral("C:\\new\\tab\\raster.tif")},
        {"share", QStringLiteral("\\\\server\\share\\mapy")},
        {"Polish letters", QStringLiteral("D:\\Mapy\\Zażółć gęślą jaźń ŁÓDŹ")},
        {"emoji", QStringLiteral("mapa \U0001F5FA")},
        {"inner quotes", QStringLiteral("a \"b\" c")},
        {"separators", QStringLiteral("x=y;[z]")},
        {"backslash and quote, unclosed", QStringLiteral("\\\"C:\\x")},
        {"backslash and quote, unknown escape", QStringLiteral("\\\"C:\\x\"")},
        {"backslash and quote, nothing escaped", QStringLiteral("\\\"abc\"")},
        {"empty", QString()},
    };
}

} // namespace testsupport
