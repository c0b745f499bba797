/*
 * Parses program text into values, one top-level datum per call, with the position in the text
 * carried from call to call. Open lists and pending quotes wait on an explicit stack instead of in
 * recursive calls, and each finished datum is handed to the innermost one. Bad input leaves by a
 * thrown LispError. A separate scan, which builds no values, finds where the first parenthesised
 * expression in a text ends.
 */
#include "cadsim/lisp/Reader.h"

#include <charconv>

namespace cadsim::lisp {

namespace {

// Deeper nesting than this is refused as malformed input.
constexpr size_t kMaxReadDepth = 10000;

// The characters that end an atom. The point is not among them, so 1.5 stays one token.
bool IsDelimiter(QChar c)
{
    return c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('"') ||
           c == QLatin1Char('\'') || c == QLatin1Char(';');
}

[[noreturn]] void Malformed(const char* what)
{
    throw LispError{QString::fromLatin1(what)};
}

// Succeeds only if the whole token is a 32-bit integer; overflow returns false, which lets the
// caller fall back to a real. The plus sign is stepped over because from_chars accepts only a
// minus.
bool ParseInt(const QString& t, int32_t& out)
{
    const QByteArray b = t.toLatin1();
    const char* begin = b.data() + (b.startsWith('+') ? 1 : 0);
    const auto r = std::from_chars(begin, b.data() + b.size(), out);
    return r.ec == std::errc() && r.ptr == b.data() + b.size() && begin != b.data() + b.size();
}

// Decides number or symbol by shape alone. "-2.5", ".5", "1." and "1e5" pass; "-", "1e" and "1+"
// do not, so they are read as symbols.
bool LooksNumeric(const QString& t)
{
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    bool digits = false;
    while (i < t.size() && t[i].isDigit()) {
        ++i;
        digits = true;
    }
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < t.size() && t[i].isDigit()) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return false;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
        bool exponent = false;
        while (i < t.size() && t[i].isDigit()) {
            ++i;
            exponent = true;
        }
        if (!exponent)
            return false;
    }
    return i == t.size();
}

// One unfinished construct on the reader's stack: an open list, or a quote waiting for its datum.
struct Frame {
    bool quote = false; // completes after one datum: (QUOTE datum)
    std::vector<Value> items;
    bool dot = false;   // "." seen: the next datum is the tail
    // Kept apart from the tail itself, since a null tail is also the legal datum nil, as in (a .
    // nil).
    bool tailRead = false;
    Value tail;
};

} // namespace

void Reader::SkipBlanks()
{
    while (pos_ < text_.size()) {
        const QChar c = text_[pos_];
        if (c.isSpace() || c.unicode() == 0 || c.unicode() == 26) {
            ++pos_;
        } else if (c == QLatin1Char(';')) {
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == QLatin1Char('|')) {
                // The search starts after the opening ";|" so that its bar cannot also serve as
                // the closing one in ";|;". An unclosed block comment runs to the end of the text.
                const qsizetype end = text_.indexOf(QLatin1String("|;"), pos_ + 2);
                pos_ = end < 0 ? text_.size() : end + 2;
            } else {
                while (pos_ < text_.size() && text_[pos_] != QLatin1Char('\n') && text_[pos_] != QLatin1Char('\r'))
                    ++pos_;
            }
        } else {
            return;
        }
    }
}

bool Reader::AtEnd()
{
    SkipBlanks();
    return pos_ >= text_.size();
}

// Expects the position to be on the opening quote and leaves it just after the closing one. Text
// that ends first, even right after a backslash, is malformed.
QString Reader::String()
{
    QString out;
    ++pos_; // the opening quote
    while (pos_ < text_.size()) {
        const QChar c = text_[pos_++];
        if (c == QLatin1Char('"'))
            return out;
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (pos_ >= text_.size())
            break;
        const QChar e = text_[pos_++];
        switch (e.unicode()) {
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'e': out += QChar(27); break;
        default:
            if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                int code = e.unicode() - '0';
                // Takes up to two more octal digits: \101 goes 1, 8, 65 and yields "A".
                for (int k = 0; k < 2 && pos_ < text_.size() && text_[pos_] >= QLatin1Char('0') && text_[pos_] <= QLatin1Char('7'); ++k)
                    code = code * 8 + (text_[pos_++].unicode() - '0');
                out += QChar(code);
            } else {
                out += e; // \" \\ and any other character stand for themselves
            }
        }
    }
    Malformed("malformed string on input");
}

// The caller must have ruled out a delimiter at the position, otherwise the token would be empty
// and nothing would be consumed.
Value Reader::Atom()
{
    const qsizetype start = pos_;
    while (pos_ < text_.size() && !IsDelimiter(text_[pos_]))
        ++pos_;
    const QString token = text_.mid(start, pos_ - start);
    if (LooksNumeric(token)) {
        int32_t i = 0;
        // Integers too large for 32 bits go on to the real branch, so 2147483648 is read as a
        // real.
        if (!token.contains(QLatin1Char('.')) && !token.contains(QLatin1Char('e')) && !token.contains(QLatin1Char('E')) &&
            ParseInt(token, i))
            return MakeInt(i);
        const QByteArray b = token.toLatin1();
        double d = 0;
        const char* begin = b.data() + (b.startsWith('+') ? 1 : 0);
        std::from_chars(begin, b.data() + b.size(), d);
        return MakeReal(d);
    }
    // Upper-casing makes foo and FOO the same symbol. NIL becomes the null value and is never
    // interned.
    const QString upper = token.toUpper();
    if (upper == QLatin1String("NIL"))
        return nullptr;
    return intern_(upper);
}

// Returns false only when the text ends with nothing open; ending inside a list or after a quote
// throws. For '(1 2) a quote frame and a list frame are pushed, the parenthesis completes (1 2),
// the quote frame wraps it as (QUOTE (1 2)), and the empty stack returns it.
bool Reader::Next(Value& form)
{
    std::vector<Frame> stack;
    while (true) {
        SkipBlanks();
        if (pos_ >= text_.size()) {
            if (stack.empty())
                return false;
            Malformed("malformed list on input");
        }
        const QChar c = text_[pos_];
        Value datum;
        if (c == QLatin1Char('(')) {
            ++pos_;
            if (stack.size() >= kMaxReadDepth)
                Malformed("malformed list on input");
            stack.push_back(Frame{});
            continue;
        }
        if (c == QLatin1Char('\'')) {
            ++pos_;
            if (stack.size() >= kMaxReadDepth)
                Malformed("malformed list on input");
            Frame q;
            q.quote = true;
            stack.push_back(std::move(q));
            continue;
        }
        if (c == QLatin1Char(')')) {
            ++pos_;
            if (stack.empty())
                Malformed("extra right paren on input");
            Frame& f = stack.back();
            // A parenthesis can close neither a quote that has no datum, as in (a '), nor a dot
            // that has no tail, as in (a . ).
            if (f.quote || (f.dot && !f.tailRead))
                Malformed("malformed list on input");
            // Cells are linked from the last item back, starting with the tail, which is nil for a
            // proper list. This must finish before the pop, which destroys the frame that f refers
            // to.
            Value list = f.tail;
            for (auto it = f.items.rbegin(); it != f.items.rend(); ++it)
                list = Cons(std::move(*it), std::move(list));
            stack.pop_back();
            datum = std::move(list);
        } else if (c == QLatin1Char('"')) {
            datum = MakeStr(String());
        } else {
            // A point counts as the pair marker only when it stands alone inside a list; .5 goes
            // on to be read as an atom.
            if (c == QLatin1Char('.') && !stack.empty() && !stack.back().quote &&
                (pos_ + 1 >= text_.size() || IsDelimiter(text_[pos_ + 1]))) {
                Frame& f = stack.back();
                // The marker needs an item before it and may appear once per list.
                if (f.items.empty() || f.dot)
                    Malformed("malformed list on input");
                ++pos_;
                f.dot = true;
                continue;
            }
            datum = Atom();
        }
        // Hand the datum to the frames waiting for it.
        while (true) {
            if (stack.empty()) {
                form = std::move(datum);
                return true;
            }
            Frame& f = stack.back();
            if (f.quote) {
                stack.pop_back();
                // The wrapped form is itself a finished datum, so the loop offers it to the next
                // frame out; ''a closes two quote frames this way.
                datum = Cons(intern_(QStringLiteral("QUOTE")), Cons(std::move(datum), nullptr));
                continue;
            }
            if (f.dot) {
                // Only one datum may follow the dot, so (a . b c) is refused.
                if (f.tailRead)
                    Malformed("malformed list on input");
                f.tail = std::move(datum);
                f.tailRead = true;
            } else {
                f.items.push_back(std::move(datum));
            }
            break;
        }
    }
}

// Sets end just past the closing parenthesis, and only when returning true: "(a) (b)" gives 3.
// Text without a closing parenthesis, such as a bare atom, returns false.
bool ExpressionComplete(const QString& text, qsizetype& end)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            // The escaped character is skipped, so \" does not end the string.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char(';')) {
            while (i < text.size() && text[i] != QLatin1Char('\n') && text[i] != QLatin1Char('\r'))
                ++i;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // A stray closing parenthesis takes the depth to -1 and counts as complete, since no
            // further input could balance it.
            if (--depth <= 0) {
                end = i + 1;
                return true;
            }
        }
    }
    return false;
}

} // namespace cadsim::lisp
