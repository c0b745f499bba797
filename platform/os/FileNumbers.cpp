#include "platform/os/FileNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace os {

namespace {

// The number of |value| * 10^decimals rounded half away from zero, from the value's 18 significant
// digits, as decimal digits without leading zeros.
std::string ScaledDigits(double magnitude, int decimals)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 17);
    const std::string text(buf, res.ptr);
    // "d.ddddddddddddddddde[+-]xx"
    std::string digits;
    digits += text[0];
    digits.append(text, 2, 17);
    const int exponent = std::stoi(text.substr(text.find('e') + 1));

    // Digit k of `digits` weighs 10^(exponent - k); the last one kept weighs 10^-decimals.
    const int keep = exponent + decimals + 1;
    std::string n;
    if (keep <= 0) {
        n.assign(1, (keep == 0 && digits[0] >= '5') ? '1' : '0');
    } else {
        n = digits.substr(0, static_cast<size_t>(std::min(keep, 18)));
        if (keep < 18 && digits[static_cast<size_t>(keep)] >= '5') {
            int i = static_cast<int>(n.size()) - 1;
            while (i >= 0 && n[static_cast<size_t>(i)] == '9')
                n[static_cast<size_t>(i--)] = '0';
            if (i < 0)
                n.insert(n.begin(), '1');
            else
                ++n[static_cast<size_t>(i)];
        }
        if (keep > 18)
            n.append(static_cast<size_t>(keep - 18), '0');
    }
    const size_t first = n.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : n.substr(first);
}

// The ASCII text between blanks and tabs, or nullopt when a character is not ASCII.
std::optional<std::string> TrimmedAscii(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    std::string out;
    out.reserve(static_cast<size_t>(e - b));
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = text[i].unicode();
        if (c > 127)
            return std::nullopt;
        out += static_cast<char>(c);
    }
    return out;
}

// Drops one leading "+" (which from_chars refuses) unless a sign follows it.
const char* SkipPlus(const std::string& s)
{
    const char* p = s.data();
    if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+')
        ++p;
    return p;
}

} // namespace

QString FormatFixed(double value, int decimals, RoundedZero zero)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    decimals = std::clamp(decimals, 0, 30);

    std::string n = ScaledDigits(std::fabs(value), decimals);
    const bool negative = value < 0 && (n != "0" || zero == RoundedZero::KeepsSign);
    if (n.size() < static_cast<size_t>(decimals) + 1)
        n.insert(0, static_cast<size_t>(decimals) + 1 - n.size(), '0');
    std::string out;
    if (negative)
        out += '-';
    out.append(n, 0, n.size() - static_cast<size_t>(decimals));
    if (decimals > 0) {
        out += '.';
        out.append(n, n.size() - static_cast<size_t>(decimals), std::string::npos);
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString FormatScientific(double value, int decimals, int exponentDigits)
{
    if (!std::isfinite(value))
        return FormatFixed(value, 0);
    decimals = std::clamp(decimals, 0, 30);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, decimals);
    const std::string text(buf, res.ptr); // "d.dddde[+-]xx"
    const size_t e = text.find('e');
    std::string exponent = text.substr(e + 2);
    if (exponent.size() < static_cast<size_t>(std::max(exponentDigits, 0)))
        exponent.insert(0, static_cast<size_t>(exponentDigits) - exponent.size(), '0');
    std::string out(1, value < 0 ? '-' : ' ');
    out += text.substr(0, e);
    out += 'E';
    out += text[e + 1];
    out += exponent;
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString FormatGeneral(double value, int significant)
{
    char buf[64];
    const auto res = significant > 0
                         ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, std::min(significant, 17))
                         : std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, static_cast<qsizetype>(res.ptr - buf));
}

std::optional<double> ParseFileDouble(QStringView text)
{
    const std::optional<std::string> s = TrimmedAscii(text);
    if (!s || s->empty())
        return std::nullopt;
    // from_chars would also take "inf", "nan" and (never here) hex; only digits, a point, signs and an
    // exponent letter belong to a file number.
    if (s->find_first_not_of("0123456789.+-eE") != std::string::npos)
        return std::nullopt;
    const char* begin = SkipPlus(*s);
    const char* end = s->data() + s->size();
    double value = 0;
    const auto res = std::from_chars(begin, end, value, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int64_t> ParseFileInt(QStringView text)
{
    const std::optional<std::string> s = TrimmedAscii(text);
    if (!s || s->empty())
        return std::nullopt;
    const char* begin = SkipPlus(*s);
    const char* end = s->data() + s->size();
    int64_t value = 0;
    const auto res = std::from_chars(begin, end, value, 10);
    if (res.ec != std::errc() || res.ptr != end)
        return std::nullopt;
    return value;
}

} // namespace os
