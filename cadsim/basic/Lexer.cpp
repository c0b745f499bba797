/*
 * Turns BASIC source into a flat list of tokens in one pass from left to right. The main loop
 * looks at the character at i, lets the first matching rule take as much as belongs to it, and
 * goes on behind it. Rules are tried in a fixed order: blanks, line ends, comments, line joins,
 * names, numbers, texts, then operators. A line counter runs alongside and is stamped on each
 * token and error. The first character that fits no rule stops the pass with an error.
 */
#include "cadsim/basic/Lexer.h"

#include <charconv>

namespace cadsim::basic {

namespace {

bool IsSuffix(QChar c)
{
    return c == QLatin1Char('%') || c == QLatin1Char('&') || c == QLatin1Char('!') || c == QLatin1Char('#') || c == QLatin1Char('$');
}

// An underscore counts as a name start, so the line-join check in Tokenize has to run before the
// name rule.
bool IsNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// U+00A0, the no-break space, is accepted so that pasted text does not fail as an unexpected
// character.
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0xA0);
}

} // namespace

// On failure the output keeps the tokens read before the error; on success the error is left
// untouched.
bool Tokenize(const QString& src, std::vector<Token>& out, CompileError& error)
{
    out.clear();
    int line = 1;
    const qsizetype n = src.size();
    qsizetype i = 0;
    auto push = [&](Token::Kind kind, QString text) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.line = line;
        out.push_back(std::move(t));
    };
    auto endLine = [&] {
        if (!out.empty() && out.back().kind != Token::Kind::EndOfLine)
            push(Token::Kind::EndOfLine, QString());
        ++line;
    };
    while (i < n) {
        const QChar c = src[i];
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF is stepped over as one line end; otherwise the line would be counted twice.
            if (c == QLatin1Char('\r') && i + 1 < n && src[i + 1] == QLatin1Char('\n'))
                ++i;
            ++i;
            endLine();
            continue;
        }
        // Stops in front of the line end, which the next round then turns into the EndOfLine of
        // the statement before the comment.
        if (c == QLatin1Char('\'')) {
            while (i < n && src[i] != QLatin1Char('\r') && src[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        // " _" followed by the line end joins the next line to this one.
        if (c == QLatin1Char('_') && (i + 1 >= n || src[i + 1] == QLatin1Char('\r') || src[i + 1] == QLatin1Char('\n') || IsBlank(src[i + 1]))) {
            qsizetype j = i + 1;
            while (j < n && IsBlank(src[j]))
                ++j;
            // With anything but a line end behind the blanks, the underscore falls through to the
            // name rule. A join pushes no EndOfLine but still counts the line.
            if (j >= n || src[j] == QLatin1Char('\r') || src[j] == QLatin1Char('\n')) {
                if (j < n && src[j] == QLatin1Char('\r') && j + 1 < n && src[j + 1] == QLatin1Char('\n'))
                    ++j;
                i = j + 1;
                ++line;
                continue;
            }
        }
        if (IsNameStart(c)) {
            qsizetype j = i;
            while (j < n && (src[j].isLetterOrNumber() || src[j] == QLatin1Char('_')))
                ++j;
            const QString word = src.mid(i, j - i);
            if (word.compare(QLatin1String("rem"), Qt::CaseInsensitive) == 0 && (j >= n || !src[j].isLetterOrNumber())) {
                while (j < n && src[j] != QLatin1Char('\r') && src[j] != QLatin1Char('\n'))
                    ++j;
                i = j;
                continue;
            }
            // An & directly followed by a name start stays an operator: a&b is a, & and b, while
            // in "a& b" it becomes the suffix of a.
            push(Token::Kind::Name, word);
            if (j < n && IsSuffix(src[j]) && !(src[j] == QLatin1Char('&') && j + 1 < n && IsNameStart(src[j + 1])))
                out.back().suffix = src[j++];
            i = j;
            continue;
        }
        if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && src[i + 1].isDigit())) {
            qsizetype j = i;
            bool whole = true;
            while (j < n && src[j].isDigit())
                ++j;
            if (j < n && src[j] == QLatin1Char('.')) {
                whole = false;
                ++j;
                while (j < n && src[j].isDigit())
                    ++j;
            }
            // The exponent is taken only if a digit follows, after an optional sign; "2e" is the
            // number 2 and the name e.
            if (j < n && (src[j] == QLatin1Char('e') || src[j] == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                if (k < n && (src[k] == QLatin1Char('+') || src[k] == QLatin1Char('-')))
                    ++k;
                if (k < n && src[k].isDigit()) {
                    whole = false;
                    j = k;
                    while (j < n && src[j].isDigit())
                        ++j;
                }
            }
            const QByteArray digits = src.mid(i, j - i).toLatin1();
            double v = 0;
            // from_chars ignores the locale, so the point is the decimal sign on any system.
            const auto r = std::from_chars(digits.constData(), digits.constData() + digits.size(), v);
            if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) {
                error = {line, QStringLiteral("bad number %1").arg(QString::fromLatin1(digits))};
                return false;
            }
            push(Token::Kind::Number, QString::fromLatin1(digits));
            out.back().number = v;
            out.back().whole = whole;
            if (j < n && IsSuffix(src[j]) && src[j] != QLatin1Char('$'))
                out.back().suffix = src[j++];
            i = j;
            continue;
        }
        if (c == QLatin1Char('"')) {
            QString text;
            qsizetype j = i + 1;
            for (;;) {
                // A text has to close on the line it began; a doubled quote inside stands for one,
                // so "a""b" reads a"b.
                if (j >= n || src[j] == QLatin1Char('\r') || src[j] == QLatin1Char('\n')) {
                    error = {line, QStringLiteral("text without its closing quote")};
                    return false;
                }
                if (src[j] == QLatin1Char('"')) {
                    if (j + 1 < n && src[j + 1] == QLatin1Char('"')) {
                        text += QLatin1Char('"');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                text += src[j++];
            }
            push(Token::Kind::Text, text);
            i = j;
            continue;
        }
        // Tried before the single characters, or "<=" would come out as two operators.
        static const QString two[] = {QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>")};
        bool matched = false;
        for (const QString& op : two)
            if (src.mid(i, 2) == op) {
                push(Token::Kind::Op, op);
                i += 2;
                matched = true;
                break;
            }
        if (matched)
            continue;
        if (QStringLiteral("()=<>+-*/\\^&,;.#:").contains(c)) {
            push(Token::Kind::Op, QString(c));
            ++i;
            continue;
        }
        error = {line, QStringLiteral("unexpected character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))};
        return false;
    }
    // A last line without a line end gets its EndOfLine too, so a reader of the tokens needs no
    // special case.
    if (!out.empty() && out.back().kind != Token::Kind::EndOfLine)
        push(Token::Kind::EndOfLine, QString());
    push(Token::Kind::EndOfFile, QString());
    return true;
}

} // namespace cadsim::basic
