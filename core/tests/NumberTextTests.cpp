/*
 * Checks the helpers that turn typed text into numbers and back, round them, cut lines into tokens
 * and replace or split text. Most tests run a table of inputs through one helper and print the
 * failing row, so a changed rule shows up as a named case. Two families of number reading are kept
 * apart: the lenient one for typed text, which takes a comma or a point, and the strict one for
 * files, which takes the point alone whatever the locale. Tests that change process state, such as
 * the rounding mode or the default locale, put it back before they end.
 */
#include "core/_Funkcje.h"
#include "platform/os/FileNumbers.h"
#include "testdata/support/TestSupport.h"

#include <QLocale>
#include <cfenv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace {

struct TextToFloatCase {
    const char* text;
    double value;
};

// Reads the first number it can find and ignores what surrounds it, giving 0 when there is none.
// The first comma or point is the decimal separator and a later one is dropped with its digits
// kept, so "1.234,5" is 1.2345. Spaces between digits are skipped, an exponent without digits is
// ignored, and an exponent too large gives infinity.
TEST(TextToFloat, ReadsWhatUsersType)
{
    const TextToFloatCase cases[] = {
        {"", 0},           {"abc", 0},         {"12,5", 12.5},     {"12.5", 12.5},      {"1.234,5", 1.2345},
        {"3,14159", 3.14159}, {"3.14159", 3.14159}, {"-12,5", -12.5}, {"12-3", 12},       {"e2", 2},
        {"E5", 5},         {"1 234,5 m", 1234.5}, {",5", 0.5},     {"5,", 5},           {"+7", 7},
        {"1,5e3", 1500},   {"1.5E-2", 0.015},  {"2e", 2},          {"2e-", 2},          {"\"42\"", 42},
        {"x = 7,25 m", 7.25}, {"1e999", std::numeric_limits<double>::infinity()}, {"-1e999", -std::numeric_limits<double>::infinity()},
        {"1e-999", 0},     {"0012", 12},       {"--5", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToFloat(QString::fromUtf8(c.text)), c.value) << c.text;
}

// Unlike TextToFloat, the whole text must be one finite number, with spaces allowed around it: "12
// m" and "1.234,5" are refused here though the lenient reader takes both.
TEST(TextToFiniteFloat, RefusesWhatIsNoFiniteNumber)
{
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12,5", true, 12.5},  {" -12.5 ", true, -12.5}, {"+7", true, 7},      {"1,5e3", true, 1500},
        {",5", true, 0.5},     {"5.", true, 5},          {"0", true, 0},       {"nan", false, 0},
        {"NaN", false, 0},     {"inf", false, 0},        {"-inf", false, 0},   {"abc", false, 0},
        {"", false, 0},        {"-", false, 0},          {"1e999", false, 0},  {"-1e999", false, 0},
        {"12 m", false, 0},    {"1.234,5", false, 0},    {"2e", false, 0},     {"0x10", false, 0},
        {"1e5.5", false, 0},   {"--5", false, 0},
    };
    for (const auto& c : cases) {
        // The start value -99 is no expected result, so the second check proves that a refusal
        // leaves the caller's variable as it was.
        double v = -99;
        EXPECT_EQ(TextToFiniteFloat(QString::fromUtf8(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -99) << c.text;
    }
}

TEST(TextToFloat, LoneMinusGivesMinusZero)
{
    const double v = TextToFloat(QStringLiteral("-"));
    EXPECT_EQ(v, 0.0);
    // Minus zero compares equal to 0.0, so only the sign bit tells them apart.
    EXPECT_TRUE(std::signbit(v));
}

TEST(TextToFloatDot, TakesEveryCommaAsAPoint)
{
    EXPECT_EQ(TextToFloatDot(QStringLiteral("12,5")), 12.5);
    EXPECT_EQ(TextToFloatDot(QStringLiteral("1,234,5")), 1.234); // the second point ends the number
    EXPECT_EQ(TextToFloatDot(QStringLiteral("7.5 m")), 7.5);
    // Text before the number gives 0 here, while TextToFloat skips it, as in "x = 7,25 m".
    EXPECT_EQ(TextToFloatDot(QStringLiteral("m 7.5")), 0);
}

struct RoundCase {
    double value;
    // The power of ten to round at: -2 keeps hundredths, 2 keeps hundreds. So 1250 at 2 is 12.5
    // hundreds, a half that goes to the even 12 and gives 1200.
    int digit;
    double expected;
};

// The half is judged on the scaled value: 2.675 is stored slightly below its decimal form, yet at
// -2 it counts as 267.5 and goes to 268. The values 1e300 and 4503599627370497 (2^52 + 1) have no
// fraction left to round and must come back unchanged.
TEST(RoundToDigits, RoundsHalvesToEven)
{
    const RoundCase cases[] = {
        {2.5, 0, 2},        {3.5, 0, 4},          {-2.5, 0, -2},        {12.5, 0, 12},   {13.5, 0, 14},
        {0.125, -2, 0.12},  {0.135, -2, 0.14},    {1234.5678, -2, 1234.57}, {1250, 2, 1200}, {1350, 2, 1400},
        {2.675, -2, 2.68},  {1e300, -2, 1e300},   {4503599627370497.0, 0, 4503599627370497.0},
        {-0.4, 0, -0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundToDigits(c.value, c.digit), c.expected) << c.value << " at " << c.digit;
}

TEST(RoundToDigits, RefusesDigitsOutsideTheRangeAndRestoresTheRoundingMode)
{
    // Under this mode a plain rounding of 2.5 would give 3, so the result 2 shows that the
    // function sets its own mode.
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    EXPECT_EQ(RoundToDigits(2.5, 0), 2); // nearest-even whatever the caller's mode
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    for (int digit : {21, -21}) {
        try {
            RoundToDigits(1, digit);
            // Without this a call that returns normally would pass, since the catch block would
            // not run.
            ADD_FAILURE() << "no error for digit " << digit;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid argument");
        }
    }
    EXPECT_THROW(FloatToTextRounded(1, 21), std::invalid_argument);
    // The mode must survive the calls that throw as well as the one that returns.
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    // The rounding mode belongs to the thread, so leaving it upward would change the results of
    // later tests.
    std::fesetround(FE_TONEAREST);
}

struct FormatCase {
    double value;
    int decimals;
    const char* fixed;
    const char* rounded;
};

// The fixed form rounds the decimal digits of the stored value, halves away from zero; the rounded
// form scales first and takes halves to even. For 2.675 at 2 the first sees 2.67499... and writes
// 2.67, the second sees 267.5 and writes 2.68. A negative value that rounds to zero loses its
// minus sign in both.
TEST(FloatToText, FixedRoundsAwayFromZeroRoundedToEven)
{
    const FormatCase cases[] = {
        {0.125, 2, "0.13", "0.12"},
        {2.675, 2, "2.67", "2.68"}, // 2.67499999999999982 in binary
        {-0.125, 2, "-0.13", "-0.12"},
        {-0.001, 2, "0.00", "0.00"},
        {-0.00001, 4, "0.0000", "0.0000"},
        {-0.0, 3, "0.000", "0.000"},
        {0.5, 0, "1", "0"},
        {1.5, 0, "2", "2"},
        {2.5, 0, "3", "2"},
        {-2.5, 0, "-3", "-2"},
        {9.995, 2, "9.99", "9.99"},
        {9.9995, 3, "9.999", "10.000"}, // 9.99949999..., but times 1000 is 9999.5
        {99.5, 0, "100", "100"},
        {1234567.891, 3, "1234567.891", "1234567.891"},
        {5500000.125, 2, "5500000.13", "5500000.12"},
        {0.1, 20, "0.10000000000000000600", "0.09999999999999999170"}, // 18 digits, then zeros
        {1e21, 1, "1000000000000000000000.0", "1000000000000000000000.0"},
        {123.456, 0, "123", "123"},
        {1e-30, 5, "0.00000", "0.00000"},
        {0.000005, 5, "0.00001", "0.00000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToTextFixed(c.value, c.decimals).toStdString(), c.fixed) << c.value << ", " << c.decimals;
        EXPECT_EQ(FloatToTextRounded(c.value, c.decimals).toStdString(), c.rounded) << c.value << ", " << c.decimals;
    }
}

TEST(FloatToTextFixed, RoundTripsThroughTheStrictReader)
{
    for (double v : {0.0, 1.0, -1.0, 0.1, 2.675, 1e-7, -123456.789012, 5432109.87654321, 1e15}) {
        // Picks enough decimals for about 17 significant digits, which identify a double. For
        // 5432109.87654321 the logarithm's floor is 6, leaving 11 decimals. Adding 1 keeps the
        // logarithm finite for 0.
        const QString text = FloatToTextFixed(v, 17 - static_cast<int>(std::floor(std::log10(std::fabs(v) + 1))));
        const std::optional<double> back = os::ParseFileDouble(text);
        ASSERT_TRUE(back) << text.toStdString();
        EXPECT_EQ(*back, v) << text.toStdString();
    }
}

TEST(FloatToTextFixed, WritesSpecialValuesReadably)
{
    EXPECT_EQ(FloatToTextFixed(std::numeric_limits<double>::quiet_NaN(), 2), "NAN");
    EXPECT_EQ(FloatToTextFixed(-std::numeric_limits<double>::infinity(), 2), "-INF");
}

// The file numbers must not follow a comma locale (C locale, C++ global locale or Qt's default).
TEST(FileNumbers, StayTheSameUnderACommaLocale)
{
    testsupport::LocaleGuard guard("pl_PL.UTF-8");
    if (!guard.active())
        GTEST_SKIP() << "locale pl_PL.UTF-8 is not installed (scripts/setup builds it)";
    const QLocale oldDefault;
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // Qt's default locale is restored by a destructor because the assertion below can leave the
    // test early.
    struct Restore {
        QLocale old;
        ~Restore() { QLocale::setDefault(old); }
    } restore{oldDefault};
    // Proves that the comma locale is in force; otherwise the checks below would show nothing.
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));

    EXPECT_EQ(FloatToTextFixed(1234567.125, 3), "1234567.125");
    EXPECT_EQ(FloatToTextRounded(-0.125, 2), "-0.12");
    EXPECT_EQ(os::FormatFixed(5500000.5, 1), "5500000.5");
    EXPECT_EQ(os::ParseFileDouble(u"5500000.25"), 5500000.25);
    EXPECT_FALSE(os::ParseFileDouble(u"5500000,25"));
    EXPECT_EQ(os::ParseFileInt(u"-1234"), -1234);
    EXPECT_EQ(TextToFloat(QStringLiteral("12,5")), 12.5);
    EXPECT_EQ(TextToFloat(QStringLiteral("12.5")), 12.5);
}

struct TokenCase {
    const char* text;
    int flags;
    std::vector<const char*> tokens;
};

// With no flags, spaces, tabs and bars separate, quotes group, and empty tokens are dropped. Flag
// 1 keeps spaces and flag 2 adds separators such as } and ~. Flag 4 keeps empty tokens, except
// after a final bar, and flag 8 stops quotes from grouping.
TEST(Tokenize, SplitsByTheFlags)
{
    const TokenCase cases[] = {
        {"a||b", 0, {"a", "b"}},
        {"a||b", 4, {"a", "", "b"}},
        {"a|", 4, {"a"}},
        {"|a", 4, {"", "a"}},
        {"  a  b ", 0, {"a", "b"}},
        {"\"x y\" z", 0, {"x y", "z"}},
        {"\"x y\" z", 8, {"x", "y", "z"}},
        {"a\"b\"c", 0, {"abc"}},
        {"a b|c", 1, {"a b", "c"}},
        {" a b ", 1, {" a b "}},
        {"a\tb\x1f" "c", 0, {"a", "b\x1f" "c"}}, // 31 is an ordinary character
        {"x}y~z", 2, {"x", "y", "z"}},
        {"", 4, {}},
        {"\"\"", 0, {}},
        {"a b", 0x100 | 1, {"a b"}}, // only the low byte counts
    };
    for (const auto& c : cases) {
        QStringList tokens;
        int count = -1;
        Tokenize(QString::fromUtf8(c.text), c.flags, 1000, tokens, count);
        ASSERT_EQ(count, static_cast<int>(c.tokens.size())) << c.text << " flags " << c.flags;
        // Goes by the count, not the list's size, which may be larger.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(tokens[i].toStdString(), c.tokens[static_cast<size_t>(i)]) << c.text << " token " << i;
    }
}

// With flag 2 the letter ó is itself a separator and belongs to neither token.
TEST(Tokenize, LettersWithDiacriticsSeparateWithFlag2)
{
    EXPECT_EQ(CountTokens(QStringLiteral("Kraków"), 0), 1);
    EXPECT_EQ(CountTokens(QStringLiteral("Kraków"), 2), 2);
    EXPECT_EQ(NthToken(QStringLiteral("Kraków"), 2, 1), "Krak");
    EXPECT_EQ(NthToken(QStringLiteral("Kraków"), 2, 2), "w");
}

TEST(Tokenize, StopsAfterMaxIndexPlusOneTokens)
{
    QStringList tokens;
    int count = 0;
    // The limit is the highest index counted from 0, so 2 allows three tokens.
    Tokenize(QStringLiteral("a b c d e"), 0, 2, tokens, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(tokens.mid(0, 3), (QStringList{"a", "b", "c"}));

    // A short list grows instead of being written past its end.
    QStringList small{"old"};
    Tokenize(QStringLiteral("1 2 3 4 5 6 7 8 9 10 11 12"), 0, 10, small, count);
    EXPECT_EQ(count, 11);
    ASSERT_GE(small.size(), 11);
    EXPECT_EQ(small[10], "11");
}

// Tokens are numbered from 1. Quotes are stripped, the space inside them stays, and backslashes
// are ordinary characters.
TEST(NthToken, AnswersEmptyOutsideTheTokens)
{
    const QString line = QStringLiteral("WCZYTAJ \"C:\\mapy\\a b.tif\" 1");
    EXPECT_EQ(NthToken(line, 0, 2), "C:\\mapy\\a b.tif");
    EXPECT_EQ(NthToken(line, 0, 3), "1");
    EXPECT_EQ(NthToken(line, 0, 0), "");
    EXPECT_EQ(NthToken(line, 0, 4), "");
    EXPECT_EQ(NthToken(line, 0, -1), "");
}

TEST(CountTokens, CountsAtMost1001)
{
    QString words;
    for (int i = 0; i < 1500; ++i)
        words += QStringLiteral("w%1 ").arg(i);
    EXPECT_EQ(CountTokens(words, 0), 1001);
    // The words start at w0, so the 1001st, the last one counted, is w1000.
    EXPECT_EQ(NthToken(words, 0, 1001), "w1000");
    EXPECT_EQ(CountTokens(QStringLiteral("a b c"), 0), 3);
}

struct ReplaceCase {
    const char* text;
    const char* find;
    const char* replacement;
    bool quoteAware;
    const char* expected;
};

// A match formed by a replacement is replaced too: "aab" becomes "ab", then "b". When the
// replacement contains the searched text, only the original matches are replaced, as repeating
// would not end. An empty search text changes nothing, and the quote-aware mode leaves quoted text
// alone.
TEST(ReplaceTextEx, ReplacesAsDocumented)
{
    const ReplaceCase cases[] = {
        {"aaa", "a", "aa", false, "aaaaaa"},
        {"aab", "ab", "b", false, "b"},
        {"abc", "", "x", false, "abc"},
        {"abc", "x", "y", false, "abc"},
        {"a,b,c", ",", ";", false, "a;b;c"},
        {"#1#", "#", "##", false, "##1##"},        // the find occurs in the old placeholder text
        {"x!@##$#@#$#$#@y", "x", "xx", false, "xx!@##$#@#$#$#@y"}, // the old placeholder itself is text
        {"a \"a\" a", "a", "b", true, "b \"a\" b"},
        {"a \"a\" a", "a", "b", false, "b \"b\" b"},
        {"a \"a\" a", "a", "aa", true, "aa \"a\" aa"},
        {"\"q\"x", "\"x", "Y", true, "\"qY"},          // the closing quote starts a match
        {"", "a", "b", true, ""},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.text);
        ReplaceTextEx(text, QString::fromUtf8(c.find), QString::fromUtf8(c.replacement), c.quoteAware);
        EXPECT_EQ(text.toStdString(), c.expected) << c.text << " / " << c.find << " -> " << c.replacement;
    }
    QString text = QStringLiteral("aab");
    ReplaceAll(text, QStringLiteral("ab"), QStringLiteral("b"));
    EXPECT_EQ(text, "b");
}

struct BracketCase {
    const char* sub;
    const char* text;
    int pos;
};

// Positions count from 1, and 0 means not found. An unmatched closing bracket takes the depth
// below zero, which hides a separator until an opening one makes up for it: in "a),(b,c" the comma
// at 3 is skipped and the one at 6 found. A closing bracket lowers the depth before the
// comparison, so ")" is found in "(a)".
TEST(PosOutsideBrackets, FindsAtDepthZero)
{
    const BracketCase cases[] = {
        {",", "f(a,b),c", 7}, {",", "a),b", 0},   {",", "a),(b,c", 6}, {",", "a),(b)c,d", 0},
        {",", "(a,b)", 0},    {"ab", "xab", 2},   {"abcd", "abc", 0},  {"", "abc", 0},
        {")", "(a)", 3},      {",", ",", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PosOutsideBrackets(QString::fromUtf8(c.sub), QString::fromUtf8(c.text)), c.pos)
            << c.sub << " in " << c.text;
}

// Cuts at the first separator outside brackets and drops it; when there is none, both outputs keep
// their old values.
TEST(SplitOutsideBrackets, CutsAroundTheSeparator)
{
    QString left = "untouched", right = "untouched";
    EXPECT_FALSE(SplitOutsideBrackets(QStringLiteral("f(a,b)"), QStringLiteral(","), left, right));
    EXPECT_EQ(left, "untouched");
    EXPECT_TRUE(SplitOutsideBrackets(QStringLiteral("f(a,b)::g(c)::h"), QStringLiteral("::"), left, right));
    EXPECT_EQ(left, "f(a,b)");
    EXPECT_EQ(right, "g(c)::h");
}

// An empty part at the start is kept, one at the end is dropped. The last argument makes
// separators inside brackets part of the text.
TEST(SplitToList, SplitsAtSeparatorsAndLineBreaks)
{
    EXPECT_EQ(SplitToList(QStringLiteral("a,b,"), QStringLiteral(","), false), (QStringList{"a", "b"}));
    EXPECT_EQ(SplitToList(QStringLiteral(",a"), QStringLiteral(","), false), (QStringList{"", "a"}));
    EXPECT_EQ(SplitToList(QStringLiteral(""), QStringLiteral(","), false), QStringList{});
    EXPECT_EQ(SplitToList(QStringLiteral("a\nb,c\r\nd"), QStringLiteral(","), false), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitToList(QStringLiteral("f(a,b),g(c),d"), QStringLiteral(","), true), (QStringList{"f(a,b)", "g(c)", "d"}));
    EXPECT_EQ(SplitToList(QStringLiteral("f(a,b),g(c),d"), QStringLiteral(","), false),
              (QStringList{"f(a", "b)", "g(c)", "d"}));
}

// A negative width pads on the left, a positive one on the right, and longer text is not cut.
// RemoveSpaces leaves tabs in place.
TEST(TextHelpers, PadRemoveSpacesLastChar)
{
    EXPECT_EQ(PadText(QStringLiteral("ab"), -5), "   ab");
    EXPECT_EQ(PadText(QStringLiteral("ab"), 5), "ab   ");
    EXPECT_EQ(PadText(QStringLiteral("abcdef"), 3), "abcdef");
    EXPECT_EQ(PadText(QStringLiteral("abcdef"), -3), "abcdef");
    QString s = QStringLiteral(" a b\tc ");
    RemoveSpaces(s);
    EXPECT_EQ(s, "ab\tc");
    EXPECT_EQ(LastChar(QStringLiteral("abc")), "c");
    EXPECT_EQ(LastChar(QString()), "");
    EXPECT_EQ(DaysToSeconds(1.5), 129600.0);
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
}

} // namespace
