/*
 * Turns text into numbers in two steps: a filter copies the permitted characters to ASCII, then
 * std::from_chars, which ignores the locale, must consume the whole copy.
 */
#include "calibration/StrictNumbers.h"

#include <charconv>
#include <string>

namespace {

// ASCII copy without a leading "+", or false when the text holds anything else.
bool ToAscii(QStringView text, std::string& out)
{
    // std::from_chars takes no leading "+", so it is removed here; "+-5" is refused, since it
    // would otherwise read as -5.
    if (text.startsWith(u'+')) {
        text = text.mid(1);
        if (text.startsWith(u'-'))
            return false;
    }
    if (text.isEmpty())
        return false;
    out.clear();
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || u == '.' || u == '-' || u == 'e' || u == 'E';
        if (!ok)
            return false;
        out.push_back(char(u));
    }
    return true;
}

} // namespace

bool StrictTextToFloat(QStringView text, double& value)
{
    std::string s;
    if (!ToAscii(text, s))
        return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The filter lets "1-2" through, but parsing stops after the 1, so the end check rejects it.
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    value = v;
    return true;
}

bool StrictTextToInt(QStringView text, int& value)
{
    std::string s;
    if (!ToAscii(text, s))
        return false;
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    value = v;
    return true;
}
