#include "platform/os/FileNumbers.h"
#include "testdata/support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(ParseFileDouble, AcceptsOnlyOneCNumber)
{
    const std::pair<const char16_t*, double> good[] = {
        {u"0", 0},        {u"-12.5", -12.5}, {u"+12.5", 12.5}, {u"1e3", 1000}, {u"1.5E-2", 0.015},
        {u" 7.25\t", 7.25}, {u".5", 0.5},    {u"5.", 5},       {u"5500000.125", 5500000.125},
    };
    for (const auto& [text, value] : good) {
        const std::optional<double> v = os::ParseFileDouble(text);
        ASSERT_TRUE(v) << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(*v, value) << QString::fromUtf16(text).toStdString();
    }
    const char16_t* bad[] = {u"",    u" ",   u"12,5", u"12.5m", u"1 000", u"inf", u"nan", u"0x10",
                             u"1e999", u"--1", u"+-1", u"1e",    u"١٢",    u"12.5\r"};
    for (const char16_t* text : bad)
        EXPECT_FALSE(os::ParseFileDouble(text)) << QString::fromUtf16(text).toStdString();
}

TEST(ParseFileInt, AcceptsOnlyDigits)
{
    EXPECT_EQ(os::ParseFileInt(u"-1234"), -1234);
    EXPECT_EQ(os::ParseFileInt(u" +42 "), 42);
    EXPECT_EQ(os::ParseFileInt(u"9223372036854775807"), INT64_MAX);
    for (const char16_t* text : {u"", u"1.0", u"1e3", u"9223372036854775808", u"12a", u"0x1F"})
        EXPECT_FALSE(os::ParseFileInt(text)) << QString::fromUtf16(text).toStdString();
}

} // namespace

TEST(FormatFixed, WritesThirtyDecimalsFromEighteenDigits)
{
    EXPECT_EQ(os::FormatFixed(1.5e-25, 30), QStringLiteral("0.") + QString(24, u'0') + QStringLiteral("150000"));
    EXPECT_EQ(os::FormatFixed(1.0, 30), QStringLiteral("1.") + QString(30, u'0'));
    EXPECT_EQ(os::FormatFixed(1.0 / 3.0, 30), QStringLiteral("0.333333333333333315") + QString(12, u'0'));
}

TEST(FormatFixed, ANegativeValueRoundingToZeroKeepsItsSignOnlyWhenAsked)
{
    using os::RoundedZero;
    const struct {
        double value;
        RoundedZero zero;
        const char* text;
    } rows[] = {
        {-0.0000001, RoundedZero::Unsigned, "0.000000"}, {-0.0000001, RoundedZero::KeepsSign, "-0.000000"},
        {-0.0, RoundedZero::KeepsSign, "0.000000"},      {0.0000004, RoundedZero::KeepsSign, "0.000000"},
        {-2.5, RoundedZero::Unsigned, "-2.500000"},      {-2.5, RoundedZero::KeepsSign, "-2.500000"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(os::FormatFixed(r.value, 6, r.zero).toStdString(), r.text) << r.value;
}

TEST(FormatScientific, TwentyThreeCharactersInEveryLocale)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, " 0.00000000000000E+0000"},
        {-0.0, " 0.00000000000000E+0000"}, // not negative
        {1.5, " 1.50000000000000E+0000"},
        {-7458.5, "-7.45850000000000E+0003"},
        {0.000125, " 1.25000000000000E-0004"},
        {9.999999999999999e9, " 1.00000000000000E+0010"}, // the rounding carries into the exponent
        {1e300, " 1.00000000000000E+0300"},
        {-1e-300, "-1.00000000000000E-0300"},
    };
    for (const char* locale : {"C", "pl_PL.UTF-8"}) {
        testsupport::LocaleGuard guard(locale);
        if (!guard.active())
            GTEST_SKIP() << "no locale " << locale;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.text);
            EXPECT_EQ(os::FormatScientific(c.value, 14, 4).toStdString(), c.text);
            EXPECT_NEAR(os::ParseFileDouble(os::FormatScientific(c.value, 14, 4)).value_or(-1), c.value, std::abs(c.value) * 1e-14);
        }
        EXPECT_EQ(os::FormatScientific(-2.5, 2, 1), QStringLiteral("-2.50E+00"));
        EXPECT_EQ(os::FormatScientific(HUGE_VAL, 14, 4), QStringLiteral("INF"));
    }
}

TEST(FormatGeneral, ShortestOrSignificantDigitsInEveryLocale)
{
    const struct {
        double value;
        int significant;
        const char* text;
    } cases[] = {
        {0.1, 0, "0.1"},         {-2.5, 0, "-2.5"},        {1e-5, 0, "1e-05"},
        {1e20, 0, "1e+20"},      {1.0 / 3, 0, "0.3333333333333333"},
        {1.0 / 3, 15, "0.333333333333333"}, {1234567.0, 15, "1234567"}, {1.5e-7, 15, "1.5e-07"},
    };
    for (const char* locale : {"C", "pl_PL.UTF-8"}) {
        testsupport::LocaleGuard guard(locale);
        if (!guard.active())
            GTEST_SKIP() << "no locale " << locale;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.text);
            EXPECT_EQ(os::FormatGeneral(c.value, c.significant).toStdString(), c.text);
        }
    }
}
