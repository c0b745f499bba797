#include "platform/os/FileNumbers.h"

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
