// The functions an image library needs beside the drawing ones: not, member, subst, wcmatch, entdel,
// entmod and dictnext.
#include "cadsim/lisp/Interpreter.h"

#include <QRegularExpression>

namespace cadsim::lisp {

namespace {

// A value of another type is an error, but an ename that is gone comes back as -1, which the
// callers hand on to the entity table.
int EnameArg(Interpreter& in, const Value& v)
{
    if (!Is(v, Type::Ename))
        in.BadType("lentityp", v);
    return in.entities().IndexOf(v);
}

// Nil is the empty Value, so 0 and "" count as true here and give nil. It also serves as null.
Value Not(Interpreter& in, Args& a)
{
    return in.Truth(!a[0]);
}

// Returns the rest of the list from the first match, not T: (member 2 '(1 2 3)) gives (2 3), made
// of the list's own cells. The walk evaluates nothing, so it counts its steps itself.
Value Member(Interpreter& in, Args& a)
{
    for (Value p = a[1]; Is(p, Type::Cons); p = p->cdr) {
        in.CountStep();
        if (Equal(p->car, a[0]))
            return p;
    }
    return nullptr;
}

// (subst new old list): every top-level item equal to old replaced.
Value Subst(Interpreter& in, Args& a)
{
    // The items are copied into a vector and a new list is built from it, so the program's list
    // stays as it was.
    std::vector<Value> items = ItemsOf(a[2]);
    for (Value& item : items)
        if (Equal(item, a[1]))
            item = a[0];
    in.Charge(static_cast<int64_t>(items.size()));
    return ListOf(items);
}

// One alternative of a wildcard pattern as a regular expression: # digit, @ letter, . neither,
// * any run, ? any character, [...] and [~...] classes, ` escapes the next character.
QString WildcardRegex(const QString& pattern)
{
    QString rx;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A "`" at the very end has nothing to escape and falls through to the last branch as a
        // plain character.
        if (c == u'`' && i + 1 < pattern.size()) {
            rx += QRegularExpression::escape(QString(pattern[++i]));
        } else if (c == u'#') {
            rx += QStringLiteral("[0-9]");
        } else if (c == u'@') {
            rx += QStringLiteral("\\p{L}");
        } else if (c == u'.') {
            rx += QStringLiteral("[^\\p{L}0-9]");
        } else if (c == u'*') {
            rx += QStringLiteral(".*");
        } else if (c == u'?') {
            rx += QStringLiteral(".");
        } else if (c == u'[') {
            // The search starts two places on, so a "]" right after the "[" belongs to the class:
            // "[]a]" holds "]" and "a".
            const qsizetype end = pattern.indexOf(u']', i + 2);
            // Without a closing bracket the "[" stands for itself.
            if (end < 0) {
                rx += QStringLiteral("\\[");
                continue;
            }
            QString set = pattern.mid(i + 1, end - i - 1);
            // The size test keeps "[~]" a class that holds just the tilde.
            const bool negated = set.startsWith(u'~') && set.size() > 1;
            if (negated)
                set.remove(0, 1);
            QString escaped;
            // The hyphen stays bare so that a range keeps its meaning: "[~a-c]" becomes "[^a-c]".
            for (const QChar s : set)
                escaped += (s == u'-') ? QString(s) : QRegularExpression::escape(QString(s));
            rx += QStringLiteral("[") + (negated ? QStringLiteral("^") : QString()) + escaped + QStringLiteral("]");
            i = end;
        } else {
            rx += QRegularExpression::escape(QString(c));
        }
    }
    // The anchors make the pattern cover the whole text, as a search would otherwise accept a
    // match in its middle.
    return QStringLiteral("\\A(?:") + rx + QStringLiteral(")\\z");
}

// The pattern's alternatives split at the commas that no "`" escapes.
QStringList Alternatives(const QString& pattern)
{
    // Begins with one empty alternative, so an empty pattern still yields one, which matches the
    // empty text. "A,B" gives two; "A`,B" gives one, with the "`" kept for WildcardRegex to
    // resolve.
    QStringList out{QString()};
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'`' && i + 1 < pattern.size()) {
            out.back() += pattern[i];
            out.back() += pattern[++i];
        } else if (pattern[i] == u',') {
            out << QString();
        } else {
            out.back() += pattern[i];
        }
    }
    return out;
}

// Gives T at the first alternative that holds. For "B1" and "~A*" the expression does not match,
// but the alternative is negated, so the two flags differ and the result is T.
Value Wcmatch(Interpreter& in, Args& a)
{
    const QString& text = StringArg(in, a[0]);
    in.Charge(text.size());
    for (QString alternative : Alternatives(StringArg(in, a[1]))) {
        const bool negated = alternative.startsWith(u'~');
        if (negated)
            alternative.remove(0, 1);
        const bool matched = QRegularExpression(WildcardRegex(alternative)).match(text).hasMatch();
        if (matched != negated)
            return in.T();
    }
    return nullptr;
}

// Gives the ename back on success and nil when nothing was removed.
Value Entdel(Interpreter& in, Args& a)
{
    const int k = EnameArg(in, a[0]);
    return in.entities().Delete(k) ? a[0] : nullptr;
}

Value Entmod(Interpreter& in, Args& a)
{
    if (!Is(a[0], Type::Cons))
        in.BadType("listp", a[0]);
    Value ename;
    // The entity is named by the pair (-1 . ename), so the ename is the pair's cdr. If there are
    // several such groups the last one counts; with none the result is nil, not an error.
    for (const Value& group : ItemsOf(a[0]))
        if (Is(group, Type::Cons) && Is(group->car, Type::Int) && group->car->i == -1)
            ename = group->cdr;
    if (!Is(ename, Type::Ename))
        return nullptr;
    return in.entities().Modify(in.entities().IndexOf(ename), a[0]) ? a[0] : nullptr;
}

// A second argument other than nil rewinds to the first definition.
Value Dictnext(Interpreter& in, Args& a)
{
    const int k = EnameArg(in, a[0]);
    return in.entities().DictNext(in, k, a.size() > 1 && a[1]);
}

} // namespace

void DefineImageFunctions(Interpreter& in)
{
    in.Define("not", Not, 1, 1);
    in.Define("null", Not, 1, 1);
    in.Define("member", Member, 2, 2);
    in.Define("subst", Subst, 3, 3);
    in.Define("wcmatch", Wcmatch, 2, 2);
    in.Define("entdel", Entdel, 1, 1);
    in.Define("entmod", Entmod, 1, 1);
    in.Define("dictnext", Dictnext, 1, 2);
}

} // namespace cadsim::lisp
