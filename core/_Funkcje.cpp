/*
 * Turns loosely written text into numbers, numbers into text, and cuts, searches and rewrites
 * strings. The tolerant readers bring their input into a plain form and end in one scanner,
 * ReadLeadingNumber; the checked reader tests the whole text first and then uses the tolerant one.
 * Replacing goes through ReplaceTextEx, which picks a strategy by quotes and by whether the
 * replacement contains the searched text. Bracket-aware searching and splitting share one
 * depth-counting scan, and the token functions share Tokenize. Nothing is kept between calls; the
 * floating-point rounding mode is changed only for the length of one rounding.
 */
#include "core/_Funkcje.h"

#include "platform/os/FileNumbers.h"
#include "platform/os/TextCodec.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// QChar::isDigit would also accept digits of other scripts, which std::from_chars cannot read.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsSign(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('+');
}

// Reads the longest leading part of the form [sign]digits[.digits][(E|e)[sign]digits]; what follows
// is ignored.
double ReadLeadingNumber(const QString& s)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    // The sign is kept apart because std::from_chars refuses a leading plus; the text handed to it
    // later starts behind the sign.
    const bool negative = n > 0 && s[0] == QLatin1Char('-');
    if (n > 0 && IsSign(s[0]))
        ++i;
    const qsizetype intStart = i;
    while (i < n && IsAsciiDigit(s[i]))
        ++i;
    const qsizetype intDigits = i - intStart;
    qsizetype fracDigits = 0;
    // The point is taken only with a digit on at least one side, so "5." and ".5" are numbers and
    // "." alone is not.
    if (i < n && s[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        while (j < n && IsAsciiDigit(s[j]))
            ++j;
        fracDigits = j - i - 1;
        if (intDigits > 0 || fracDigits > 0)
            i = j;
    }
    if (intDigits == 0 && fracDigits == 0)
        return negative ? -0.0 : 0.0;
    // The end moves past the exponent letter only when digits follow it: "2e+" is read as 2.
    qsizetype end = i;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && IsSign(s[j]))
            ++j;
        const qsizetype expStart = j;
        while (j < n && IsAsciiDigit(s[j]))
            ++j;
        if (j > expStart)
            end = j;
    }
    const std::string ascii = s.mid(intStart, end - intStart).toStdString();
    double value = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::general);
    if (res.ec != std::errc::result_out_of_range)
        return negative ? -value : value;

    // Out of range: an infinity when the magnitude is large, else zero.
    long long magnitude = 0;
    // std::from_chars does not say whether the number was too large or too small, so the size is
    // estimated from the text: integer digits without leading zeros, plus the exponent. "1e999"
    // gives 1 + 999 = 1000 and thus infinity, "1e-999" gives -998 and thus zero.
    const QString mantissa = s.mid(intStart, end - intStart);
    const qsizetype e = mantissa.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    const QString digits = e < 0 ? mantissa : mantissa.left(e);
    long long exponent = 0;
    if (e >= 0) {
        const QString expText = mantissa.mid(e + 1);
        const bool expNegative = expText.startsWith(QLatin1Char('-'));
        // The cap keeps an exponent of very many digits from overflowing the integer; the sign of
        // the sum is all that counts in the end.
        for (QChar c : expText)
            if (IsAsciiDigit(c))
                exponent = std::min<long long>(exponent * 10 + (c.unicode() - '0'), 1'000'000'000LL);
        if (expNegative)
            exponent = -exponent;
    }
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? digits : digits.left(point);
    const qsizetype firstNonZero = [&] {
        for (qsizetype k = 0; k < whole.size(); ++k)
            if (whole[k] != QLatin1Char('0'))
                return k;
        return whole.size();
    }();
    magnitude = static_cast<long long>(whole.size() - firstNonZero) + exponent;
    const double result = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -result : result;
}

// The scan shared by PosOutsideBrackets and SplitToList: from `from` on, with the running depth,
// the index of the next occurrence of sub at depth 0 (-1 when none). The character at a position
// changes the depth before the position is compared.
qsizetype IndexOutsideBrackets(const QString& text, const QString& sub, qsizetype from, int& depth)
{
    if (sub.isEmpty())
        return -1;
    // Negative when sub is longer than the text; the loop then does not run.
    const qsizetype last = text.size() - sub.size();
    for (qsizetype i = from; i <= last; ++i) {
        const QChar c = text[i];
        // Since the depth changes first, a sub that starts with "(" is never found at depth 0,
        // while one that starts with ")" can match at the bracket that closes the outermost pair.
        // A surplus ")" takes the depth below 0, and nothing matches until a "(" brings it back.
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (depth == 0 && QStringView(text).mid(i, sub.size()) == sub)
            return i;
    }
    return -1;
}

// Replaces in place and steps back after each hit, to catch matches formed with the neighbours. In
// "aab" with "ab" by "b" the hit at 1 gives "ab", the search restarts at 1 - 2 + 1 = 0 and the
// result is "b". The replacement must not contain find, or the loop would never end; ReplaceTextEx
// sees to that.
void ReplaceCascading(QString& text, const QString& find, const QString& replacement)
{
    qsizetype from = 0;
    qsizetype pos;
    while ((pos = text.indexOf(find, from)) >= 0) {
        text.replace(pos, find.size(), replacement);
        // Before pos nothing matched; a new match can only begin where it overlaps the replacement.
        from = std::max<qsizetype>(0, pos - find.size() + 1);
    }
}

// Copies into a new text in one pass, so replacements are not searched again. find must not be
// empty, because the position would then stand still.
void ReplaceOutsideQuotes(QString& text, const QString& find, const QString& replacement)
{
    QString out;
    out.reserve(text.size());
    bool inQuotes = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        // The state flips before the comparison: an opening quote already counts as inside, a
        // closing one as outside. A quote that is never closed protects the rest of the text.
        if (text[i] == QLatin1Char('"'))
            inQuotes = !inQuotes;
        if (!inQuotes && QStringView(text).mid(i, find.size()) == find) {
            out += replacement;
            i += find.size();
        } else {
            out += text[i];
            ++i;
        }
    }
    text = out;
}

// A character that occurs in none of the texts, to stand in for find while a replacement that
// contains find is put in.
QChar UnusedPlaceholder(const QString& a, const QString& b, const QString& c)
{
    // The range is Unicode's private use area, whose codes have no standard meaning and so rarely
    // occur in text. A null character tells the caller that all of them are taken.
    for (char16_t u = 0xE000; u <= 0xF8FF; ++u) {
        const QChar ch(u);
        if (!a.contains(ch) && !b.contains(ch) && !c.contains(ch))
            return ch;
    }
    return QChar();
}

// Sets a floating-point rounding mode for the length of a scope and restores the former one on
// every way out, exceptions included. Copying is barred because a copy would restore the mode a
// second time, at the wrong moment.
class RoundingModeGuard {
public:
    explicit RoundingModeGuard(int mode) : old_(std::fegetround()) { std::fesetround(mode); }
    ~RoundingModeGuard() { std::fesetround(old_); }
    RoundingModeGuard(const RoundingModeGuard&) = delete;
    RoundingModeGuard& operator=(const RoundingModeGuard&) = delete;

private:
    int old_;
};

// kPow10[20 + n] is 10 to the power n, for n from -20 to 20.
constexpr double kPow10[41] = {1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10,
                               1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,
                               1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,
                               1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20};

// Tabs and line breaks are below 30 and separate even with tfBlankIsChar, which frees only the
// blank. Code 31 does not separate.
bool IsTokenSeparator(char16_t c, int flags)
{
    return c <= 30 || c == u'|' || (c == u' ' && !(flags & tfBlankIsChar)) || (c > 124 && (flags & tfHighSeparates));
}

constexpr int kTokenMaxIndex = 1000;

} // namespace

// Filters the text down to number characters and reads what is left. "Price 12" leaves "e12",
// loses the leading letter and gives 12; "3-4" gives 3, as the scanner stops at the second sign.
double TextToFloat(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('.'))
            c = QLatin1Char(',');
        if (IsAsciiDigit(c) || c == QLatin1Char(',') || c == QLatin1Char('-') || c == QLatin1Char('E')
            || c == QLatin1Char('e'))
            s += c;
    }
    qsizetype lead = 0;
    while (lead < s.size() && (s[lead] == QLatin1Char('E') || s[lead] == QLatin1Char('e')))
        ++lead;
    s.remove(0, lead);
    if (s.isEmpty())
        return 0;
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    // The first separator becomes the point before the other commas go, so it survives the
    // removal: "1.234,5" gives 1.2345, not 1234.5.
    if (comma >= 0) {
        s[comma] = QLatin1Char('.');
        s.remove(QLatin1Char(','));
    }
    return ReadLeadingNumber(s);
}

bool TextToFiniteFloat(const QString& text, double& value)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    // Moves i over a run of digits and returns its length, so each call both checks and consumes.
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < s.size() && IsAsciiDigit(s[i]))
            ++i;
        return i - from;
    };
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        ++i;
    qsizetype mantissa = digits();
    if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
        ++i;
        mantissa += digits();
    }
    // The digits on both sides of the separator are counted together: "5," and ",5" pass, ","
    // alone does not.
    if (mantissa == 0)
        return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    // Anything left over, such as the second point in "1.5.2", makes the text invalid.
    if (i != s.size())
        return false;
    QString plain = s;
    if (plain.startsWith(u'+'))
        plain.remove(0, 1);
    // After the checks above the filter in TextToFloat can drop nothing but a plus sign, so it
    // reads the very number that was checked. "1e999" has a valid form and is turned away only by
    // the test for a finite value.
    const double v = TextToFloat(plain);
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Nothing is filtered here, unlike in TextToFloat: "x5" and " 5" give 0, and "1,234.5" stops at
// the second point and gives 1.234.
double TextToFloatDot(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return ReadLeadingNumber(s);
}

double RoundToDigits(double value, int digit)
{
    // Keeps both table indexes below within 0 to 40.
    if (digit < -20 || digit > 20)
        throw std::invalid_argument("Invalid argument");
    // std::nearbyint follows the current rounding mode, so halves go to even only while this one
    // is set.
    RoundingModeGuard mode(FE_TONEAREST);
    // For 0.125 and digit -2 this is 0.125 * 100 = 12.5, which rounds to 12 and is scaled back to
    // 0.12.
    double y = value * kPow10[20 - digit];
    // The limit is 2^52, from which on every double is a whole number and needs no rounding.
    // Infinities and NaN fail the test too and pass through.
    if (std::fabs(y) < 4503599627370496.0)
        y = std::nearbyint(y);
    return y * kPow10[20 + digit];
}

QString FloatToTextFixed(double value, int decimals)
{
    return os::FormatFixed(value, decimals);
}

QString FloatToTextRounded(double value, int decimals)
{
    // Decimals are negative powers of ten: 2 decimals mean digit -2.
    return os::FormatFixed(RoundToDigits(value, -decimals), decimals);
}

double DaysToSeconds(double days)
{
    return days * 86400.0;
}

int BoolToInt(bool value)
{
    return value ? 1 : 0;
}

void ReplaceTextEx(QString& text, const QString& find, const QString& replacement, bool quoteAware)
{
    if (find.isEmpty())
        return;
    if (replacement.contains(find)) {
        const QChar placeholder = UnusedPlaceholder(text, find, replacement);
        if (!placeholder.isNull()) {
            ReplaceTextEx(text, find, QString(placeholder), quoteAware);
            ReplaceTextEx(text, QString(placeholder), replacement, quoteAware);
            return;
        }
        // Every stand-in character is taken: one pass from left to right, which cannot run away.
        if (quoteAware)
            ReplaceOutsideQuotes(text, find, replacement);
        else
            text.replace(find, replacement);
        return;
    }
    if (quoteAware)
        ReplaceOutsideQuotes(text, find, replacement);
    else
        ReplaceCascading(text, find, replacement);
}

void ReplaceAll(QString& text, const QString& find, const QString& replacement)
{
    ReplaceTextEx(text, find, replacement, false);
}

int PosOutsideBrackets(const QString& sub, const QString& text)
{
    int depth = 0;
    // The scan counts from 0 and gives -1 for no match; adding 1 yields both the 1-based position
    // and the 0.
    return static_cast<int>(IndexOutsideBrackets(text, sub, 0, depth) + 1);
}

bool SplitOutsideBrackets(const QString& text, const QString& separator, QString& left, QString& right)
{
    const int pos = PosOutsideBrackets(separator, text);
    if (pos == 0)
        return false;
    // For "f(a,b),c" and "," the position is 7: six characters go left and "c" goes right. left is
    // written before text is read again, so the two must not be the same object.
    left = text.left(pos - 1);
    right = text.mid(pos - 1 + separator.size());
    return true;
}

// Puts a line break in place of each separator and lets os::SplitLines do the cutting. Breaks
// already in the text therefore split it as well, even inside brackets.
QStringList SplitToList(const QString& text, const QString& separator, bool bracketAware)
{
    if (text.isEmpty())
        return {};
    QString joined;
    // Kept apart because QString::replace with an empty search text would insert a break between
    // all characters.
    if (separator.isEmpty()) {
        joined = text;
    } else if (!bracketAware) {
        joined = text;
        joined.replace(separator, QStringLiteral("\r\n"));
    } else {
        int depth = 0;
        qsizetype from = 0;
        qsizetype pos;
        while ((pos = IndexOutsideBrackets(text, separator, from, depth)) >= 0) {
            joined += QStringView(text).mid(from, pos - from);
            joined += QStringLiteral("\r\n");
            // Resumes behind the separator, so its own characters are not scanned for brackets
            // again.
            from = pos + separator.size();
        }
        joined += QStringView(text).mid(from);
    }
    return os::SplitLines(joined);
}

void Tokenize(const QString& text, int flags, int maxIndex, QStringList& tokens, int& count)
{
    flags &= 0xFF;
    maxIndex = std::max(maxIndex, 0);
    // At least two slots are needed, since the first two are cleared below whatever maxIndex is.
    // The list must not grow after this, because current points into it.
    while (tokens.size() < std::max(maxIndex + 1, 2))
        tokens.append(QString());
    count = 0;
    tokens[0].clear();
    tokens[1].clear();
    QString* current = &tokens[0];
    bool inQuotes = false;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"') {
            inQuotes = !inQuotes;
            continue;
        }
        // Inside quotes separators are ordinary characters unless tfSplitInQuotes is set.
        if (inQuotes && !(flags & tfSplitInQuotes)) {
            current->append(ch);
            continue;
        }
        if (IsTokenSeparator(c, flags)) {
            // A separator after an empty token is skipped, so "a  b" gives two tokens; with
            // tfEmptyTokens it gives three.
            if (current->isEmpty() && !(flags & tfEmptyTokens))
                continue;
            ++count;
            // The last allowed slot has just been completed: with maxIndex 1, "a b c" ends here
            // with the count 2 and "c" is not read.
            if (count > maxIndex) {
                count = maxIndex + 1;
                return;
            }
            current = &tokens[count];
            current->clear();
            continue;
        }
        current->append(ch);
    }
    // The last token has no separator behind it and is counted here. An empty one is not counted,
    // even with tfEmptyTokens: "a||" gives "a" and one empty token.
    if (!current->isEmpty())
        ++count;
}

// Splits the text anew on each call; to go through many tokens of one text, call Tokenize once.
QString NthToken(const QString& text, int flags, int n)
{
    QStringList tokens;
    int count = 0;
    Tokenize(text, flags, kTokenMaxIndex, tokens, count);
    if (n < 1 || n > count)
        return {};
    return tokens[n - 1];
}

int CountTokens(const QString& text, int flags)
{
    QStringList tokens;
    int count = 0;
    Tokenize(text, flags, kTokenMaxIndex, tokens, count);
    return count;
}

void RemoveSpaces(QString& text)
{
    text.remove(QLatin1Char(' '));
}

QString PadText(const QString& text, int width)
{
    // Widened before the sign is turned, as the smallest int has no positive counterpart.
    const qsizetype target = width < 0 ? -static_cast<qsizetype>(width) : width;
    // A longer text is returned whole, never cut; width 0 always ends here.
    if (text.size() >= target)
        return text;
    const QString blanks(target - text.size(), QLatin1Char(' '));
    return width > 0 ? text + blanks : blanks + text;
}

QString LastChar(const QString& text)
{
    // back() must not be called on an empty text. The result is one UTF-16 unit, so of a character
    // stored as two units it is the second half.
    return text.isEmpty() ? QString() : QString(text.back());
}

// Rounds on decimal digits instead of on the binary value: it takes 15 significant digits as text,
// then rounds that text by hand. decimals must be 0 or more.
QString FloatToDisplayFixed(double value, int decimals, QChar decimalPoint)
{
    if (!std::isfinite(value))
        return value != value ? QStringLiteral("NAN") : (value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"));
    char buf[64];
    // One digit before the point and 14 behind make 15. The double nearest to 2.675 lies slightly
    // below it, but comes out here as 2.67500000000000.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    if (ec != std::errc())
        return {};
    const std::string text(buf, end);
    const bool negative = text[0] == '-';
    const size_t mantissaAt = negative ? 1 : 0;
    const size_t e = text.find('e');
    int exponent = 0;
    // std::from_chars reads a minus but no plus, so the plus is skipped.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    std::string digits; // 15 significant digits, the first one at 10^exponent
    for (size_t i = mantissaAt; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    // The integer part would need more than the 15 digits at hand. The test sees the rounded
    // exponent: 999999999999999.9 has become 1E15 by now. decimals has no effect in this form.
    if (exponent >= 15) {
        // General form: d.ddd with trailing zeros dropped, "E" and the exponent.
        std::string mantissa = digits.substr(0, 1);
        std::string rest = digits.substr(1);
        while (!rest.empty() && rest.back() == '0')
            rest.pop_back();
        QString out = QString::fromStdString((negative ? "-" : "") + mantissa);
        if (!rest.empty())
            out += decimalPoint + QString::fromStdString(rest);
        return out + QLatin1Char('E') + QString::number(exponent);
    }
    // Digit positions: integer part has exponent + 1 digits (pad with zeros left when exponent < 0).
    std::string all;
    int intDigits;
    if (exponent >= 0) {
        all = digits;
        intDigits = exponent + 1;
    } else {
        // 0.0125 has the exponent -2: two zeros in front give "00125...", read as 0.0125 with one
        // integer digit.
        all = std::string(size_t(-exponent), '0') + digits;
        intDigits = 1;
    }
    const int keep = intDigits + decimals;
    if (int(all.size()) < keep)
        all.append(size_t(keep - int(all.size())), '0');
    // The first dropped digit decides, 5 and above going up: 2.675 with 2 decimals keeps "267",
    // sees 5 and gives 2.68.
    bool carry = int(all.size()) > keep && all[size_t(keep)] >= '5';
    all.resize(size_t(keep));
    for (int i = keep - 1; carry && i >= 0; --i) {
        if (all[size_t(i)] == '9') {
            all[size_t(i)] = '0';
        } else {
            ++all[size_t(i)];
            carry = false;
        }
    }
    // All the kept digits were nines: 9.996 with 2 decimals turns "999" into "000", and the 1 in
    // front makes it 10.00.
    if (carry) {
        all.insert(all.begin(), '1');
        ++intDigits;
    }
    QString out = QString::fromStdString(all.substr(0, size_t(intDigits)));
    if (decimals > 0)
        out += decimalPoint + QString::fromStdString(all.substr(size_t(intDigits)));
    // A negative value that rounds to zero loses its sign: -0.001 with 2 decimals gives "0.00".
    const bool zero = all.find_first_not_of('0') == std::string::npos;
    return negative && !zero ? QLatin1Char('-') + out : out;
}

QString FloatToDisplayGeneral(double value, QChar decimalPoint)
{
    if (!std::isfinite(value))
        return value != value ? QStringLiteral("NAN") : (value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"));
    QString text = QString::number(value, 'g', 15);
    const int e = int(text.indexOf(QLatin1Char('e')));
    if (e >= 0) {
        // "1e-05" -> "1E-5", "1e+20" -> "1E20"
        const QChar sign = text[e + 1];
        QString digits = text.mid(e + 2);
        // At least one digit stays, whatever zeros are removed.
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        text = text.left(e) + QLatin1Char('E') + (sign == QLatin1Char('-') ? QStringLiteral("-") : QString()) + digits;
    }
    text.replace(QLatin1Char('.'), decimalPoint);
    return text;
}

// The entries run one after another over the whole text, so a later one also meets the codes
// written by earlier ones. If its character occurs in those codes it is replaced there too, which
// makes the order of the table matter.
QString EscapeText(QString text, std::span<const TextEscape> table)
{
    for (const TextEscape& e : table)
        text.replace(e.ch, e.written);
    return text;
}

// Goes through the table in the same order as EscapeText, not in reverse. A character restored by
// an earlier entry can become part of a code that a later entry looks for.
QString UnescapeText(QString text, std::span<const TextEscape> table)
{
    for (const TextEscape& e : table)
        text.replace(e.written, QString(e.ch));
    return text;
}
