/*
 * Turns any text into a form that fits on one line of a file, and back without loss. ToLineText
 * asks NeedsEscape whether to keep the text or to store a backslash and QuoteText's result;
 * FromLineText lets Unescaped undo that form and otherwise returns the stored text. NeedsEscape
 * and Unescaped call each other, so that writer and reader agree on which texts are escaped. A
 * change to the rules of one must hold for the other too, or texts may read back changed.
 */
#include "platform/os/LineText.h"

namespace os {

namespace {

// A C0 or C1 control character, DEL, or a line or paragraph separator.
bool IsLineBreaking(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The length of the character at i, or 0 when it cannot stand in a line: 2 for a surrogate pair.
int KeptLength(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c))
        return i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()) ? 2 : 0;
    // A low surrogate met here has no high one before it, since callers step over a pair as a
    // whole.
    return QChar::isLowSurrogate(c) || IsLineBreaking(c) ? 0 : 1;
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Characters that QuoteText must escape besides its own. A key's leading "[" or ";" is not among
// them: the escaped form starts with a backslash, so they no longer lead the line.
QStringView AlsoEscaped(LineField field)
{
    switch (field) {
    case LineField::Key: return u"=";
    case LineField::Section: return u"]";
    case LineField::Value: break;
    }
    return {};
}

std::optional<QString> Unescaped(QStringView stored, LineField field);

bool NeedsEscape(QStringView text, LineField field)
{
    if (BreaksLine(text))
        return true;
    // Outer blanks do not hide a case: a key "  ;x" is escaped just as ";x" is. Blanks alone are
    // no reason to escape.
    const QStringView trimmed = text.trimmed();
    if (field == LineField::Key &&
        (text.contains(u'=') || trimmed.startsWith(u'[') || trimmed.startsWith(u';')))
        return true;
    if (field == LineField::Section && text.contains(u']'))
        return true;
    // A plain text that a reader would take for the escaped form. Each level of such nesting doubles
    // the backslashes, so the recursion is as deep as the logarithm of the text's length.
    return Unescaped(trimmed, field).has_value();
}

std::optional<QString> Unescaped(QStringView stored, LineField field)
{
    if (!stored.startsWith(u"\\\""))
        return std::nullopt;
    std::optional<QString> text = UnquoteText(stored.mid(1));
    // The stored text \"abc" stands for itself, as abc needs no escape. The plain text \"a\nb",
    // with a backslash and an n, would unquote to a real line break, so it is written as
    // \"\\\"a\\nb\"" to read back unchanged.
    if (!text || !NeedsEscape(*text, field))
        return std::nullopt;
    return text;
}

} // namespace

bool BreaksLine(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const int n = KeptLength(text, i);
        if (n == 0)
            return true;
        i += n;
    }
    return false;
}

QString QuoteText(QStringView text, QStringView also)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '\\': out += u"\\\\"; ++i; continue;
        case '"': out += u"\\\""; ++i; continue;
        case '\r': out += u"\\r"; ++i; continue;
        case '\n': out += u"\\n"; ++i; continue;
        case '\t': out += u"\\t"; ++i; continue;
        default: break;
        }
        const int n = KeptLength(text, i);
        if (n == 0 || also.contains(c)) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            ++i;
        } else {
            out += text.mid(i, n);
            i += n;
        }
    }
    out += u'"';
    return out;
}

std::optional<QString> UnquoteText(QStringView quoted)
{
    // The size is tested because a single quote character both starts and ends with a quote.
    if (quoted.size() < 2 || !quoted.startsWith(u'"') || !quoted.endsWith(u'"'))
        return std::nullopt;
    const QStringView body = quoted.mid(1, quoted.size() - 2);
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= body.size())
            return std::nullopt;
        switch (body[i].unicode()) {
        case '\\': out += u'\\'; break;
        case '"': out += u'"'; break;
        case 'r': out += u'\r'; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'u': {
            if (i + 4 >= body.size())
                return std::nullopt;
            char16_t code = 0;
            for (qsizetype k = 1; k <= 4; ++k) {
                const int d = HexDigit(body[i + k]);
                if (d < 0)
                    return std::nullopt;
                code = char16_t(code * 16 + d);
            }
            out += QChar(code);
            // Stops on the last digit; the loop's own step moves past it.
            i += 4;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

QString ToLineText(QStringView text, LineField field)
{
    return NeedsEscape(text, field) ? u'\\' + QuoteText(text, AlsoEscaped(field)) : text.toString();
}

QString FromLineText(QStringView stored, LineField field)
{
    std::optional<QString> text = Unescaped(stored, field);
    return text ? *std::move(text) : stored.toString();
}

} // namespace os
