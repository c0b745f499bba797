// The drawing: user input from the script, entities and selection sets, dictionaries, system variables
// and `command`.
#include "cadsim/lisp/Interpreter.h"
#include "cadsim/lisp/Printer.h"

namespace cadsim::lisp {

namespace {

// More (command ...) calls than this in one evaluation end it (a runaway loop).
constexpr int64_t kMaxCommandCalls = 100000;

Value PointValue(const Point3& p)
{
    return ListOf({MakeReal(p.x), MakeReal(p.y), MakeReal(p.z)});
}

// Does not return, which is why the Escape cases that call it need no break or return of their
// own.
[[noreturn]] void Cancelled(Interpreter& in)
{
    in.Fail(QStringLiteral("Function cancelled"));
}

// The prompt among the arguments (a string), written to the command line.
void Prompt(Interpreter& in, const Args& a)
{
    for (const Value& v : a)
        if (Is(v, Type::Str))
            in.Console(v->s);
}

// The point of a picked element: its first point.
std::optional<Point3> ElementPoint(Interpreter& in, const QString& handle, int* index = nullptr)
{
    const Document* d = in.sim().drawing.Active();
    if (!d)
        return std::nullopt;
    const int k = in.entities().ByHandle(handle);
    if (k < 0)
        return std::nullopt;
    // The index is written only once the handle is found, so the caller's starting value survives
    // a failure.
    if (index)
        *index = k;
    return in.entities().PickPoint(k);
}

Value GetPointLike(Interpreter& in, Args& a)
{
    Prompt(in, a);
    // Takes events until one decides. Motion and pauses go round the loop again, since continue
    // applies to the while and not to the switch; any kind not listed is used up and answers nil.
    while (true) {
        const InputEvent e = in.sim().input.Take();
        switch (e.kind) {
        case InputEvent::Kind::Motion:
        case InputEvent::Kind::Pause: continue;
        case InputEvent::Kind::Point:
        case InputEvent::Kind::Corner: return PointValue(e.point);
        case InputEvent::Kind::Escape: Cancelled(in);
        default: return nullptr;
        }
    }
}

Value Entsel(Interpreter& in, Args& a)
{
    Prompt(in, a);
    // Exactly one event is taken, with no skipping of motion as in GetPointLike: whatever comes
    // first decides, and anything other than a pick or Escape gives nil.
    const InputEvent e = in.sim().input.Take();
    if (e.kind == InputEvent::Kind::Escape)
        Cancelled(in);
    if (e.kind != InputEvent::Kind::Pick)
        return nullptr;
    int index = -1;
    const std::optional<Point3> p = ElementPoint(in, e.text, &index);
    if (!p)
        return nullptr;
    // A point equal to the default Point3 counts as not given, and the element's own point stands
    // in. A pick at 3,4,0 is kept as it is.
    const Point3 at = e.point == Point3{} ? *p : e.point;
    return ListOf({in.entities().Ename(index), PointValue(at)});
}

Value Grread(Interpreter& in, Args&)
{
    const InputEvent e = in.sim().input.Take();
    // Answers in grread's form (kind value): 5 for motion, 3 for a pressed point, 2 for a key with
    // its character code, 25 for a reset.
    switch (e.kind) {
    case InputEvent::Kind::Motion: return ListOf({MakeInt(5), PointValue(e.point)});
    case InputEvent::Kind::Point:
    case InputEvent::Kind::Corner: return ListOf({MakeInt(3), PointValue(e.point)});
    // A pick whose handle is unknown still reports a press, at the origin.
    case InputEvent::Kind::Pick: return ListOf({MakeInt(3), PointValue(ElementPoint(in, e.text).value_or(Point3{}))});
    case InputEvent::Kind::Miss: return ListOf({MakeInt(3), PointValue(Point3{})});
    case InputEvent::Kind::Reset: return ListOf({MakeInt(25), PointValue(Point3{})});
    // Only the first character counts: "LINE" gives 76, the code of L. Empty text is read as
    // Enter, 13.
    case InputEvent::Kind::Typed: return ListOf({MakeInt(2), MakeInt(e.text.isEmpty() ? 13 : e.text[0].unicode())});
    case InputEvent::Kind::Enter: return ListOf({MakeInt(2), MakeInt(13)});
    // Every kind without a case of its own, Escape included, cancels; because Cancelled does not
    // return, the function needs no return after the switch.
    default: Cancelled(in);
    }
}

// Stands in for grdraw and redraw, so scripts that call them run on with nil and nothing is drawn.
Value Nothing(Interpreter&, Args&)
{
    return nullptr;
}

// Separates two failures: a value that is no entity name is an error, while a name that no longer
// fits the current document gives -1, which the callers turn into nil.
int EntityArg(Interpreter& in, const Value& v)
{
    if (!Is(v, Type::Ename))
        in.BadType("lentityp", v);
    return in.entities().IndexOf(v);
}

// Hands out the set inside the cell, not a copy, so a change made through the reference is seen by
// every value sharing that cell.
PickSet& PickSetArg(Interpreter& in, const Value& v)
{
    if (!Is(v, Type::PickSet) || !v->pickset())
        in.BadType("lselsetp", v);
    return *v->pickset();
}

Value NewPickSet(Interpreter& in, std::vector<int> entities)
{
    auto cell = NewCell(Type::PickSet);
    auto set = std::make_shared<PickSet>();
    // The set stores table indices, which mean something only under the document serial they were
    // taken from. Ssname compares this stamp before it uses one.
    set->serial = in.entities().Serial();
    set->entities = std::move(entities);
    cell->ext = std::move(set);
    return cell;
}

Value Entget(Interpreter& in, Args& a)
{
    const int k = EntityArg(in, a[0]);
    if (a.size() > 1 && !IsList(a[1]))
        in.BadType("listp", a[1]);
    // A non-nil application list only switches extended data on; the names in it are not compared.
    return k < 0 ? nullptr : in.entities().Get(in, k, a.size() > 1 && a[1]);
}

Value Entnext(Interpreter& in, Args& a)
{
    // -1 asks Next for the first entity. A stale name has to return nil before that call, or its
    // -1 would restart the walk and a script's entnext loop might never end.
    int k = -1;
    if (!a.empty() && a[0]) {
        k = EntityArg(in, a[0]);
        if (k < 0)
            return nullptr;
    }
    const int next = in.entities().Next(k);
    return next < 0 ? nullptr : in.entities().Ename(next);
}

Value Entlast(Interpreter& in, Args&)
{
    const int last = in.entities().Last();
    return last < 0 ? nullptr : in.entities().Ename(last);
}

Value Handent(Interpreter& in, Args& a)
{
    const int k = in.entities().ByHandle(StringArg(in, a[0]));
    return k < 0 ? nullptr : in.entities().Ename(k);
}

// The (code . value) filter of ssget: every pair must be in the entity's list (texts without case).
bool Matches(Interpreter& in, int entity, const Value& filter)
{
    const Value groups = in.entities().Get(in, entity, false);
    for (Value f = filter; Is(f, Type::Cons); f = f->cdr) {
        const Value& want = f->car;
        if (!Is(want, Type::Cons) || !Is(want->car, Type::Int))
            in.Fail(QStringLiteral("bad ssget list"));
        bool found = false;
        for (Value g = groups; Is(g, Type::Cons) && !found; g = g->cdr) {
            const Value& have = g->car;
            // The search goes on past a group of the right code but another value, so where a code
            // repeats, one match among them is enough.
            if (!Is(have->car, Type::Int) || have->car->i != want->car->i)
                continue;
            // Only texts and numbers can match. A point's cdr is a list and fits neither branch,
            // so a filter pair holding a point rejects the entity.
            if (Is(have->cdr, Type::Str) && Is(want->cdr, Type::Str))
                found = have->cdr->s.compare(want->cdr->s, Qt::CaseInsensitive) == 0;
            else if (IsNumber(have->cdr) && IsNumber(want->cdr))
                found = NumberOf(have->cdr) == NumberOf(want->cdr);
        }
        if (!found)
            return false;
    }
    return true;
}

Value Ssget(Interpreter& in, Args& a)
{
    QString mode;
    Value filter;
    if (!a.empty() && Is(a[0], Type::Str))
        mode = a[0]->s.toUpper();
    // The filter is recognised only as the last argument and the mode only as the first, so (ssget
    // "X" '((0 . "IMAGE"))) supplies both.
    if (!a.empty() && Is(a.back(), Type::Cons))
        filter = a.back();
    // Drops the prefix of the language-independent form, so "_X" and "X" are the same mode.
    if (mode.startsWith(QLatin1Char('_')))
        mode.remove(0, 1);
    std::vector<int> found;
    if (mode == QLatin1String("X"))
        found = in.entities().All();
    else if (mode == QLatin1String("I"))
        found = in.entities().Selected();
    else
        return nullptr;
    if (filter) {
        std::vector<int> kept;
        for (int k : found)
            if (Matches(in, k, filter))
                kept.push_back(k);
        found.swap(kept);
    }
    // An empty result is nil, not a set of length 0; only (ssadd) without arguments makes an empty
    // set.
    return found.empty() ? nullptr : NewPickSet(in, std::move(found));
}

Value Ssadd(Interpreter& in, Args& a)
{
    if (a.empty())
        return NewPickSet(in, {});
    const int k = EntityArg(in, a[0]);
    if (k < 0)
        return nullptr;
    if (a.size() > 1) {
        PickSet& set = PickSetArg(in, a[1]);
        // An entity already in the set is not added twice. The set is changed in place, and the
        // same value is returned.
        if (std::find(set.entities.begin(), set.entities.end(), k) == set.entities.end())
            set.entities.push_back(k);
        return a[1];
    }
    return NewPickSet(in, {k});
}

Value Sslength(Interpreter& in, Args& a)
{
    return MakeInt(static_cast<int32_t>(PickSetArg(in, a[0]).entities.size()));
}

Value Ssname(Interpreter& in, Args& a)
{
    const PickSet& set = PickSetArg(in, a[0]);
    const int32_t i = IntArg(in, a[1]);
    // A set made under another serial gives nil, just as an index out of range does, because its
    // numbers could name unrelated entities now.
    if (i < 0 || i >= static_cast<int32_t>(set.entities.size()) || set.serial != in.entities().Serial())
        return nullptr;
    return in.entities().Ename(set.entities[static_cast<size_t>(i)]);
}

Value Namedobjdict(Interpreter& in, Args&)
{
    const int k = in.entities().NamedObjectDictionary();
    return k < 0 ? nullptr : in.entities().Ename(k);
}

Value Dictsearch(Interpreter& in, Args& a)
{
    // A stale name arrives as -1, which DictSearch answers with nil.
    const int k = EntityArg(in, a[0]);
    return in.entities().DictSearch(in, k, StringArg(in, a[1]));
}

Value Dictremove(Interpreter& in, Args& a)
{
    const int k = EntityArg(in, a[0]);
    return in.entities().DictRemove(k, StringArg(in, a[1]));
}

Value Getvar(Interpreter& in, Args& a)
{
    const std::optional<Variant> v = in.sim().drawing.Variable(StringArg(in, a[0]).toUpper());
    return v ? FromVariant(in, *v) : nullptr;
}

Value Setvar(Interpreter& in, Args& a)
{
    const QString name = StringArg(in, a[0]).toUpper();
    const std::optional<Variant> old = in.sim().drawing.Variable(name);
    // A variable must already exist and keep its kind, number or text. Since Fail does not return,
    // old is known to hold a value after the check below.
    const bool sameKind = old && ((old->isNumeric() && IsNumber(a[1])) || (!old->isNumeric() && Is(a[1], Type::Str)));
    if (!sameKind || name == QLatin1String("CMDACTIVE"))
        in.Fail(QStringLiteral("AutoCAD variable setting rejected: ") + PrintValue(a[0], PrintStyle::Prin1) +
                QLatin1Char(' ') + PrintValue(a[1], PrintStyle::Prin1));
    // A real variable stays real when given an integer: 2 is stored as 2.0.
    in.sim().drawing.SetVariable(name, old->type() == Variant::Type::Double ? Variant(NumberOf(a[1])) : ToVariant(a[1]));
    return a[1];
}

// A `command` argument as typed: text as it is, numbers as printed, a point as x,y,z, nil as Enter.
QString Token(Interpreter& in, const Value& v)
{
    if (!v)
        return QString();
    if (Is(v, Type::Cons)) {
        QStringList parts;
        // The last 8 sits where Rtos passes DIMZIN. Fixed values keep typed numbers independent of
        // the drawing's LUPREC and DIMZIN.
        for (const Value& c : ItemsOf(v))
            parts << (IsNumber(c) ? RtosDecimal(NumberOf(c), 8, 8) : PrintValue(c, PrintStyle::Princ));
        return parts.join(QLatin1Char(','));
    }
    if (Is(v, Type::Real))
        return RtosDecimal(v->r, 8, 8);
    // Entity names and selection sets have no typed form, so they stop the command.
    if (Is(v, Type::Ename) || Is(v, Type::PickSet))
        in.Fail(QStringLiteral("bad argument type: ") + PrintValue(v, PrintStyle::Prin1));
    return PrintValue(v, PrintStyle::Princ);
}

Value Command(Interpreter& in, Args& a)
{
    if (++in.commandCalls_ > kMaxCommandCalls)
        in.Fail(QStringLiteral("Function cancelled"));
    QStringList tokens;
    // All tokens are made before the host is called, so one bad argument means that nothing of the
    // command is sent.
    for (const Value& v : a)
        tokens << Token(in, v);
    if (in.host().command)
        in.host().command(tokens);
    return nullptr;
}

Value Imgloadstat(Interpreter& in, Args& a)
{
    in.entities().SetImageLoaded(StringArg(in, a[0]), IntArg(in, a[1]));
    return nullptr;
}

} // namespace

void DefineDrawingFunctions(Interpreter& in)
{
    in.Define("getpoint", GetPointLike, 0, 2);
    in.Define("getcorner", GetPointLike, 1, 2);
    in.Define("entsel", Entsel, 0, 1);
    in.Define("grread", Grread, 0, 3);
    in.Define("grdraw", Nothing, 3, 4);
    in.Define("redraw", Nothing, 0, 2);
    in.Define("entget", Entget, 1, 2);
    in.Define("entnext", Entnext, 0, 1);
    in.Define("entlast", Entlast, 0, 0);
    in.Define("handent", Handent, 1, 1);
    in.Define("ssget", Ssget, 0, 3);
    in.Define("ssadd", Ssadd, 0, 2);
    in.Define("sslength", Sslength, 1, 1);
    in.Define("ssname", Ssname, 2, 2);
    in.Define("namedobjdict", Namedobjdict, 0, 0);
    in.Define("dictsearch", Dictsearch, 2, 3);
    in.Define("dictremove", Dictremove, 2, 2);
    in.Define("getvar", Getvar, 1, 1);
    in.Define("setvar", Setvar, 2, 2);
    in.Define("command", Command, 0, -1);
    // Without this profile setting the name stays undefined here, and a script can tell the
    // difference.
    if (in.sim().profile.imgLoadStat)
        in.Define("imgloadstat", Imgloadstat, 2, 2);
}

} // namespace cadsim::lisp
