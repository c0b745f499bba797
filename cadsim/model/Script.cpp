/*
 * Turns script text into changes of the simulated drawing, its queued input events and its planned
 * faults. RunScript feeds the lines one by one to RunScriptLine, which splits a line into words,
 * parses them completely into local values and only then runs one closure that touches the target.
 * The parsing helpers report trouble by throwing, and RunScriptLine turns that into the text it
 * returns, where an empty text means success. The order of statements matters: most drawing
 * statements need an active document, and components and extended data go to the element added
 * last.
 */
#include "cadsim/model/Script.h"

#include "cadsim/model/DxfWriter.h"

#include "platform/os/TextCodec.h"

#include <charconv>
#include <functional>
#include <stdexcept>

namespace cadsim {

namespace {

// Carries the reason a statement is refused from any helper, or from the closure itself, up to
// RunScriptLine. Other exception types are not caught there and pass through to its caller. The
// text travels as UTF-8 and is read back the same way, so names outside ASCII survive.
struct Bad : std::runtime_error {
    explicit Bad(const QString& why) : std::runtime_error(why.toStdString()) {}
};

// Words split at blanks; a word in double quotes keeps its blanks ("" inside stands for one quote).
QStringList Words(const QString& line)
{
    QStringList words;
    QString word;
    // inWord is kept apart from the text gathered so far so that a bare pair of quotes still
    // yields a word, an empty one.
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Looks one character ahead to tell a doubled quote from a closing one: "a""b"
                // gives a"b. The extra step of i keeps the second quote from being read as the
                // end.
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    word += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            // Quotes may open in the middle of a word, so text="a b" comes out as the single word
            // text=a b, which ElementOf can then cut at the equals sign.
            quoted = inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        throw Bad(QStringLiteral("unterminated quote"));
    if (inWord)
        words << word;
    return words;
}

// Reads a real with a point as the decimal sign, whatever the locale. The whole text must be used
// up: for "2.5x" the parse stops at the x, r.ptr is short of the end and the word is refused.
// Empty and out-of-range texts are refused too, and so are a leading plus sign or blank.
double Number(const QString& text)
{
    const QByteArray b = text.toLatin1();
    double v = 0;
    const auto r = std::from_chars(b.data(), b.data() + b.size(), v);
    if (b.isEmpty() || r.ec != std::errc() || r.ptr != b.data() + b.size())
        throw Bad(QStringLiteral("\"%1\" is not a number").arg(text));
    return v;
}

// Base 0 lets the prefix choose the base: "0x1F" is 31, "31" is 31, but "010" is octal and gives
// 8. A value beyond 64 bits is refused. Callers that narrow the result do so themselves.
int64_t Whole(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 0);
    if (!ok)
        throw Bad(QStringLiteral("\"%1\" is not a whole number").arg(text));
    return v;
}

// Reads X, Y and an optional Z starting at index first; w[0] must be the verb, since the message
// names it.
Point3 PointOf(const QStringList& w, int first)
{
    if (w.size() < first + 2)
        throw Bad(QStringLiteral("%1 needs X Y [Z]").arg(w[0]));
    Point3 p{Number(w[first]), Number(w[first + 1]), 0};
    // A word with an equals sign in the place of Z is an option and not a coordinate: "point 1 2
    // view=3" gives (1, 2, 0) and leaves view=3 to EventOf.
    if (w.size() > first + 2 && !w[first + 2].contains(QLatin1Char('=')))
        p.z = Number(w[first + 2]);
    return p;
}

// "0,0;10,5,2" gives (0, 0, 0) and (10, 5, 2). Empty pieces are skipped, so a trailing semicolon
// does no harm and an empty text gives an empty list.
std::vector<Point3> PointList(const QString& text)
{
    std::vector<Point3> points;
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList c = item.split(QLatin1Char(','));
        if (c.size() < 2 || c.size() > 3)
            throw Bad(QStringLiteral("point \"%1\" needs x,y[,z]").arg(item));
        points.push_back({Number(c[0]), Number(c[1]), c.size() == 3 ? Number(c[2]) : 0});
    }
    return points;
}

// Guesses a variable's type from its text, trying the narrowest reading first: a list of reals, a
// 32-bit whole number, a real, and text when nothing else fits.
Variant Typed(const QString& text)
{
    // "1200,800" and "1,2,0": a point or a pair as an array of reals.
    if (text.contains(QLatin1Char(','))) {
        // A single part that is not a number, even an empty one, makes the whole value a text:
        // "1,a" stays "1,a".
        std::vector<Variant> items;
        for (const QString& part : text.split(QLatin1Char(','))) {
            bool number = false;
            const double v = part.toDouble(&number);
            if (!number)
                return Variant(text);
            items.push_back(Variant(v));
        }
        return Variant(VariantArray::FromList(std::move(items)));
    }
    // Whole numbers must be tried before reals, or "0" would become a real. "0.5" fails here and
    // is read as a real below, as is "3000000000", which does not fit 32 bits.
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok)
        return Variant(int32_t(v));
    const QByteArray b = text.toLatin1();
    double d = 0;
    const auto r = std::from_chars(b.data(), b.data() + b.size(), d);
    if (!b.isEmpty() && r.ec == std::errc() && r.ptr == b.data() + b.size())
        return Variant(d);
    return Variant(text);
}

// The count includes w[0], so a verb with one argument asks for 2. The list must not be empty,
// because the message quotes w[0].
void Need(const QStringList& w, int count, const char* form)
{
    if (w.size() < count)
        throw Bad(QStringLiteral("%1 needs %2").arg(w[0], QLatin1String(form)));
}

// MicroStation's attributes of an element: ustn-type=17 class=0 group=0 props=128 font=3 font-name=ENGINEERING
// just=2 rotation=0.5 char-width=2 char-height=2.5 axis=10 axis2=10 start=0 sweep=1.57 (radians)
// fails=MEMBER (that object-model member raises on the element).
bool UstnKey(Element& e, const QString& key, const QString& value)
{
    // ElementOf calls this last, after its own keys have failed to match. Writes the value into
    // the element and answers true, or answers false for an unknown key, which the caller then
    // reports.
    Element::Ustn& u = e.ustn;
    // The table holds addresses of fields in this very element, so it has to be built anew on each
    // call; a static table would keep pointing into the first element.
    const std::pair<const char*, int*> whole[] = {{"ustn-type", &u.type}, {"class", &u.elementClass}, {"group", &u.group},
                                                  {"props", &u.properties}, {"font", &u.font}, {"just", &u.justification}};
    for (const auto& [name, field] : whole)
        if (key == QLatin1String(name)) {
            *field = static_cast<int>(Whole(value));
            return true;
        }
    const std::pair<const char*, double*> real[] = {{"rotation", &u.rotation}, {"char-width", &u.charWidth},
                                                    {"char-height", &u.charHeight}, {"axis", &u.primaryAxis},
                                                    {"axis2", &u.secondaryAxis}, {"start", &u.startAngle},
                                                    {"sweep", &u.sweepAngle}};
    for (const auto& [name, field] : real)
        if (key == QLatin1String(name)) {
            *field = Number(value);
            return true;
        }
    if (key == QLatin1String("font-name")) {
        u.fontName = value;
        return true;
    }
    if (key == QLatin1String("fails")) {
        u.fails = value;
        return true;
    }
    return false;
}

// Builds an element from w[1], the type, and the key=value words after it; w[0] is the verb and is
// not looked at, which lets "element" and "component" share this. When a key is repeated the later
// value wins, except that bulges and dxf groups add up.
Element ElementOf(const QStringList& w)
{
    Need(w, 2, "a type");
    Element e;
    e.type = w[1].toUpper();
    for (int i = 2; i < w.size(); ++i) {
        const qsizetype eq = w[i].indexOf(QLatin1Char('='));
        // Refuses a word without an equals sign and one with an empty key. Only the first equals
        // sign divides, so attribs=TAG=value has the key attribs and the value TAG=value.
        if (eq <= 0)
            throw Bad(QStringLiteral("\"%1\" is not key=value").arg(w[i]));
        const QString key = w[i].left(eq).toLower();
        const QString value = w[i].mid(eq + 1);
        if (key == QLatin1String("handle"))
            e.handle = value.toUpper();
        else if (key == QLatin1String("id"))
            e.id = Whole(value);
        else if (key == QLatin1String("filepos"))
            e.filePos = Whole(value);
        else if (key == QLatin1String("model"))
            e.model = static_cast<int>(Whole(value));
        else if (key == QLatin1String("layer") || key == QLatin1String("level"))
            e.layer = value;
        else if (key == QLatin1String("color"))
            e.color = static_cast<int>(Whole(value));
        else if (key == QLatin1String("weight"))
            e.weight = static_cast<int>(Whole(value));
        else if (key == QLatin1String("style"))
            e.lineStyle = value;
        else if (key == QLatin1String("points"))
            e.points = PointList(value);
        else if (key == QLatin1String("text"))
            e.text = value;
        else if (key == QLatin1String("block") || key == QLatin1String("cell"))
            e.block = value;
        else if (key == QLatin1String("xdata"))
            e.xdata = value.split(QLatin1Char('|'));
        else if (key == QLatin1String("bulges"))
            for (const QString& b : value.split(QLatin1Char(',')))
                e.bulges.push_back(Number(b));
        else if (key == QLatin1String("attribs"))
            e.attributes = value.split(QLatin1Char('|'));
        else if (key == QLatin1String("dxf"))
            for (const QString& g : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                // The first colon ends the group code and the rest is kept as text, commas
                // included: 210:0,0,-1 gives code 210 and "0,0,-1". A semicolon cannot be part of
                // a value, as it separates the groups.
                const qsizetype colon = g.indexOf(QLatin1Char(':'));
                if (colon <= 0)
                    throw Bad(QStringLiteral("dxf group \"%1\" is not code:value").arg(g));
                e.groups.emplace_back(static_cast<int>(Whole(g.left(colon))), g.mid(colon + 1));
            }
        else if (!UstnKey(e, key, value))
            throw Bad(QStringLiteral("unknown element key \"%1\"").arg(key));
    }
    return e;
}

// One typed item of extended data or of an XRecord, "CODE=VALUE"; the code tells the value's type:
// binary chunks (1004, 310-319) as hex digits, points (10-18, 1010-1033) as x,y,z, reals (38-59, 1040-1042),
// whole numbers (60-99, 170-179, 270-289, 1070, 1071), texts otherwise.
std::pair<int, Variant> ItemOf(const QString& word)
{
    const qsizetype eq = word.indexOf(QLatin1Char('='));
    if (eq <= 0)
        throw Bad(QStringLiteral("\"%1\" is not CODE=VALUE").arg(word));
    const int code = static_cast<int>(Whole(word.left(eq)));
    const QString value = word.mid(eq + 1);
    auto in = [code](int lo, int hi) { return code >= lo && code <= hi; };
    if (code == 1004 || in(310, 319)) {
        const QByteArray hex = value.toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex skips characters that are not hex digits instead of failing, so the bytes are
        // turned back into digits and compared with the input, ignoring case. An odd number of
        // digits is refused as well. An empty value passes and gives an empty array.
        if (hex.size() % 2 != 0 || bytes.size() * 2 != hex.size() || QByteArray(bytes.toHex()).toUpper() != hex.toUpper())
            throw Bad(QStringLiteral("binary item \"%1\" is not hex digits").arg(value));
        std::vector<Variant> items;
        // The cast through unsigned char keeps bytes from 80 up positive where char is signed: AB
        // becomes 171 and not -85.
        for (const char b : bytes)
            items.emplace_back(int32_t(static_cast<unsigned char>(b)));
        return {code, Variant(VariantArray::FromList(std::move(items)))};
    }
    // All three coordinates are required here, unlike in PointList, where Z may be left out.
    if (in(10, 18) || in(1010, 1033)) {
        const QStringList c = value.split(QLatin1Char(','));
        if (c.size() != 3)
            throw Bad(QStringLiteral("point item \"%1\" needs x,y,z").arg(value));
        return {code, Variant(VariantArray::FromList({Variant(Number(c[0])), Variant(Number(c[1])), Variant(Number(c[2]))}))};
    }
    if (in(38, 59) || in(1040, 1042))
        return {code, Variant(Number(value))};
    if (in(60, 99) || in(170, 179) || in(270, 289) || code == 1070 || code == 1071)
        return {code, Variant(int32_t(Whole(value)))};
    return {code, Variant(value)};
}

// Reads the words from index first to the end, keeping their order and any repeated codes. No
// words give an empty list, so a bare "xdata" clears the typed data of the last element.
std::vector<std::pair<int, Variant>> ItemsOf(const QStringList& w, int first)
{
    std::vector<std::pair<int, Variant>> items;
    for (int i = first; i < w.size(); ++i)
        items.push_back(ItemOf(w[i]));
    return items;
}

BusyFault BusyOf(const QStringList& w)
{
    Need(w, 4, "all|after-command|member NAME, TYPE and MS|until-freed");
    BusyFault f;
    // Index of the reject type; the duration follows it. In "busy all 1 500" they are words 2 and
    // 3, while "busy member NAME 1 500" moves both one place on, which is why that scope asks for
    // five words.
    int next = 2;
    const QString scope = w[1].toLower();
    if (scope == QLatin1String("all")) {
        f.scope = BusyFault::Scope::All;
    } else if (scope == QLatin1String("after-command")) {
        f.scope = BusyFault::Scope::AfterCommand;
    } else if (scope == QLatin1String("member")) {
        Need(w, 5, "member NAME, TYPE and MS|until-freed");
        f.scope = BusyFault::Scope::Member;
        f.member = w[2];
        next = 3;
    } else {
        throw Bad(QStringLiteral("busy scope \"%1\" is not all, after-command or member").arg(w[1]));
    }
    const int64_t type = Whole(w[next]);
    // Checked on the 64-bit value before the cast, so that a large number cannot wrap round to 1
    // or 2.
    if (type != 1 && type != 2)
        throw Bad(QStringLiteral("reject type must be 1 or 2"));
    f.rejectType = static_cast<uint32_t>(type);
    // The two forms exclude each other: until-freed sets the flag and leaves the duration at its
    // default, and anything else must be a whole number of milliseconds.
    if (w[next + 1].compare(QLatin1String("until-freed"), Qt::CaseInsensitive) == 0)
        f.untilFreed = true;
    else
        f.durationMs = Whole(w[next + 1]);
    return f;
}

// Parses the statements that stand for something the user does. It takes the trimmed line besides
// its words, because some statements need their text with the blanks as written.
InputEvent EventOf(const QStringList& w, const QString& line)
{
    using K = InputEvent::Kind;
    const QString verb = w[0].toLower();
    InputEvent e;
    if (verb == QLatin1String("point") || verb == QLatin1String("motion") || verb == QLatin1String("corner")) {
        e.kind = verb == QLatin1String("point") ? K::Point : verb == QLatin1String("motion") ? K::Motion : K::Corner;
        e.point = PointOf(w, 1);
        // Searches all words, so the view may follow Y directly or come after Z.
        for (const QString& word : w)
            if (word.startsWith(QLatin1String("view="), Qt::CaseInsensitive))
                e.view = static_cast<int>(Whole(word.mid(5)));
    } else if (verb == QLatin1String("pick")) {
        Need(w, 2, "a handle or id");
        e.kind = K::Pick;
        e.text = w[1];
        if (w.size() >= 4) // the clicked point on the element
            e.point = PointOf(w, 2);
    } else if (verb == QLatin1String("type")) {
        Need(w, 2, "a text");
        e.kind = K::Typed;
        // One argument is used as Words left it, without its quotes. Several are taken from the
        // raw line after the four letters of the verb, so runs of blanks between them are kept,
        // which joining the words again would lose.
        e.text = w.size() == 2 ? w[1] : line.trimmed().mid(4).trimmed();
    } else if (verb == QLatin1String("pause")) {
        Need(w, 2, "milliseconds");
        e.kind = K::Pause;
        e.ms = Whole(w[1]);
    } else if (verb == QLatin1String("hold")) {
        Need(w, 2, "a file");
        e.kind = K::Hold;
        // Takes the rest of the line after the four letters of the verb, so a path with blanks
        // needs no quotes.
        e.text = line.trimmed().mid(4).trimmed();
    } else if (verb == QLatin1String("miss")) {
        e.kind = K::Miss;
    } else if (verb == QLatin1String("enter")) {
        e.kind = K::Enter;
    } else if (verb == QLatin1String("reset")) {
        e.kind = K::Reset;
    } else if (verb == QLatin1String("escape")) {
        e.kind = K::Escape;
    } else {
        throw Bad(QStringLiteral("unknown statement \"%1\"").arg(w[0]));
    }
    return e;
}

} // namespace

// Works in two phases: the branches check and parse, then the closure changes the target. A new
// statement should keep to this, doing its parsing outside the closure and its remaining checks
// before the first change, or a refused line could leave half its effect behind.
QString RunScriptLine(const QString& line, ScriptTarget t)
{
    try {
        const QString trimmed = line.trimmed();
        // Blank lines and comments count as success. A "#" further along is ordinary text. Past
        // this point there is at least one word, so w[0] exists.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            return {};
        const QStringList w = Words(trimmed);
        const QString verb = w[0].toLower();
        // The closures hold a reference to the parameter t, which is valid only because they run
        // before this function returns; they must not be stored for later. Parsed values are
        // captured by copy.
        std::function<void()> apply;
        if (verb == QLatin1String("document") || verb == QLatin1String("close") || verb == QLatin1String("activate")) {
            Need(w, 2, "a document name");
            // A name with blanks may be given without quotes: when there is more than one
            // argument, everything after the verb is the name.
            const QString name = w.size() == 2 ? w[1] : trimmed.mid(w[0].size()).trimmed();
            if (verb == QLatin1String("document"))
                apply = [&t, name] { t.drawing.Open(name); };
            else if (verb == QLatin1String("close"))
                apply = [&t, name] {
                    // Whether the document exists is known only when the closure runs. Throwing
                    // from there is fine, since apply is called inside the same try block.
                    if (!t.drawing.Close(name))
                        throw Bad(QStringLiteral("no open document \"%1\"").arg(name));
                };
            else
                apply = [&t, name] {
                    if (!t.drawing.Activate(name))
                        throw Bad(QStringLiteral("no open document \"%1\"").arg(name));
                };
        } else if (verb == QLatin1String("save-dxf")) {
            Need(w, 2, "a path");
            const QString path = w.size() == 2 ? w[1] : trimmed.mid(w[0].size()).trimmed();
            apply = [&t, path] {
                const Document* d = t.drawing.Active();
                if (!d)
                    throw Bad(QStringLiteral("no active document"));
                QString why;
                // The message fills in path and reason with one call of arg, so a percent sign
                // followed by a digit in the path is not taken for a placeholder.
                if (!SaveDrawingDxf(*d, path, &why))
                    throw Bad(QStringLiteral("cannot write %1: %2").arg(path, why));
            };
        } else if (verb == QLatin1String("variable")) {
            Need(w, 3, "a name and a value");
            // Only the third word is read, so a text value with blanks has to be quoted.
            const Variant value = Typed(w[2]);
            apply = [&t, name = w[1], value] {
                if (!t.drawing.SetVariable(name, value))
                    throw Bad(QStringLiteral("no active document"));
            };
        } else if (verb == QLatin1String("element")) {
            const Element e = ElementOf(w);
            apply = [&t, e] {
                if (!t.drawing.Add(e))
                    throw Bad(QStringLiteral("no active document"));
            };
        } else if (verb == QLatin1String("xdata")) {
            // The typed extended data of the last element, in place of what it had.
            const auto items = ItemsOf(w, 1);
            apply = [&t, items] {
                Document* d = t.drawing.Active();
                // The element is looked up when the closure runs, and the last one of the active
                // document is meant; activating another document in between changes which element
                // that is.
                if (!d || d->elements.empty())
                    throw Bad(QStringLiteral("extended data needs an element before it"));
                d->elements.back().xitems = items;
            };
        } else if (verb == QLatin1String("xrecord")) {
            Need(w, 3, "a dictionary and a record");
            const auto items = ItemsOf(w, 3);
            apply = [&t, dictionary = w[1], record = w[2], items] {
                if (!t.drawing.Active())
                    throw Bad(QStringLiteral("no active document"));
                // Indexing creates the dictionary and the record when they are missing. An
                // existing record is replaced and not extended, so a statement without items
                // leaves it empty.
                t.drawing.Active()->tables.dictionaries[dictionary][record] = items;
            };
        } else if (verb == QLatin1String("modified")) {
            Need(w, 2, "0 or 1");
            const int64_t flag = Whole(w[1]);
            if (flag != 0 && flag != 1)
                throw Bad(QStringLiteral("modified takes 0 or 1"));
            apply = [&t, flag] {
                if (!t.drawing.Active())
                    throw Bad(QStringLiteral("no active document"));
                t.drawing.Active()->tables.modified = flag == 1;
            };
        } else if (verb == QLatin1String("cell-library")) {
            // The list replaces the earlier one; without names it becomes empty.
            const QStringList cells = w.mid(1);
            apply = [&t, cells] {
                if (!t.drawing.Active())
                    throw Bad(QStringLiteral("no active document"));
                t.drawing.Active()->tables.cells = cells;
            };
        } else if (verb == QLatin1String("component")) {
            // "component TYPE key=value ...": a component of the last element (or of its last component with depth=2).
            QStringList rest = w;
            int depth = 1;
            // depth= is not a key ElementOf knows, so it has to be taken out first. Going
            // backwards keeps the removal from shifting words not yet visited, and stopping at 2
            // spares the verb and the type.
            for (qsizetype k = rest.size() - 1; k >= 2; --k)
                if (rest[k].startsWith(QLatin1String("depth="), Qt::CaseInsensitive)) {
                    depth = static_cast<int>(Whole(rest[k].mid(6)));
                    rest.removeAt(k);
                }
            const Element c = ElementOf(rest);
            apply = [&t, c, depth] {
                Document* d = t.drawing.Active();
                if (!d || d->elements.empty())
                    throw Bad(QStringLiteral("a component needs an element before it"));
                Element* parent = &d->elements.back();
                // Goes down depth - 1 levels, each time to the component added last: depth 1 stays
                // at the element, depth 2 reaches its last component. Each level is checked before
                // back(), which must not be called on an empty list.
                for (int k = 1; k < depth; ++k) {
                    if (parent->ustn.components.empty())
                        throw Bad(QStringLiteral("no component at depth %1").arg(k));
                    parent = &parent->ustn.components.back();
                }
                parent->ustn.components.push_back(c);
            };
        } else if (verb == QLatin1String("raster")) {
            Need(w, 6, "a path, X, Y, width and height");
            // The values are matched to Raster's fields by position, so a change in the order of
            // those fields must be repeated here.
            Raster r{w[1], Number(w[2]), Number(w[3]), Number(w[4]), Number(w[5]), 0, QString(), 0, 0, nullptr};
            // The optional words may come in any order. One that is neither handle= nor pixels=
            // must be a number and becomes the rotation.
            for (int i = 6; i < w.size(); ++i) {
                if (w[i].startsWith(QLatin1String("handle="), Qt::CaseInsensitive))
                    r.handle = w[i].mid(7).toUpper();
                else if (w[i].startsWith(QLatin1String("pixels="), Qt::CaseInsensitive)) {
                    const QStringList wh = w[i].mid(7).split(QLatin1Char(','));
                    // Need counts the comma-separated pieces here and not the words of the line:
                    // pixels=640,480 gives 640 columns and 480 rows.
                    Need(wh, 2, "pixels=W,H");
                    r.columns = static_cast<int>(Whole(wh[0]));
                    r.rows = static_cast<int>(Whole(wh[1]));
                } else
                    r.rotation = Number(w[i]);
            }
            apply = [&t, r] {
                if (!t.drawing.Active())
                    throw Bad(QStringLiteral("no active document"));
                t.drawing.AttachRaster(r);
            };
        } else if (verb == QLatin1String("select")) {
            // Replaces the whole selection; "select" with no handles clears it.
            const QStringList handles = w.mid(1);
            apply = [&t, handles] {
                if (!t.drawing.Active())
                    throw Bad(QStringLiteral("no active document"));
                t.drawing.Active()->selection = handles;
            };
        } else if (verb == QLatin1String("fence")) {
            Need(w, 2, "points x,y;x,y;...");
            // The points must form one word, so blanks between them need quotes around the list.
            const std::vector<Point3> points = PointList(w[1]);
            apply = [&t, points] {
                if (!t.drawing.Active())
                    throw Bad(QStringLiteral("no active document"));
                t.drawing.Active()->fence = points;
            };
        } else if (verb == QLatin1String("busy")) {
            // The fault statements from here on go to t.faults and, unlike most drawing
            // statements, need no active document.
            const BusyFault f = BusyOf(w);
            apply = [&t, f] { t.faults.AddBusy(f); };
        } else if (verb == QLatin1String("free")) {
            apply = [&t] { t.faults.Free(); };
        } else if (verb == QLatin1String("cmdactive")) {
            std::vector<int32_t> values;
            for (const QString& v : w.mid(1))
                values.push_back(static_cast<int32_t>(Whole(v)));
            apply = [&t, values] { t.faults.SetCmdActiveSequence(values); };
        } else if (verb == QLatin1String("cmdactive-after-command")) {
            Need(w, 2, "milliseconds");
            const int64_t ms = Whole(w[1]);
            apply = [&t, ms] { t.faults.SetCmdActiveAfterCommand(ms); };
        } else if (verb == QLatin1String("die-in")) {
            Need(w, 2, "a member");
            const int n = w.size() > 2 ? static_cast<int>(Whole(w[2])) : 1;
            apply = [&t, member = w[1], n] { t.faults.DieIn(member, n); };
        } else if (verb == QLatin1String("raise")) {
            Need(w, 3, "a member and an HRESULT");
            // 0x80004005 is 2147500037, too large for a signed 32-bit number. Going through
            // uint32_t keeps its bits, giving the negative HRESULT -2147467259.
            const auto hr = static_cast<int32_t>(static_cast<uint32_t>(Whole(w[2])));
            apply = [&t, member = w[1], hr] { t.faults.Raise(member, hr); };
        } else if (verb == QLatin1String("garbage")) {
            Need(w, 2, "a macro name");
            apply = [&t, macro = w[1]] { t.faults.Garbage(macro); };
        } else if (verb == QLatin1String("delay")) {
            Need(w, 3, "a macro name and milliseconds");
            const int64_t ms = Whole(w[2]);
            // An optional fourth word; 0 is passed on when it is left out.
            const int runs = w.size() > 3 ? static_cast<int>(Whole(w[3])) : 0;
            if (runs < 0)
                throw Bad(QStringLiteral("the number of runs must not be negative"));
            apply = [&t, macro = w[1], ms, runs] { t.faults.DelayMacro(macro, ms, runs); };
        } else if (verb == QLatin1String("write-in-parts")) {
            const int64_t longerThan = w.size() > 1 ? Whole(w[1]) : 1;
            if (longerThan < 1)
                throw Bad(QStringLiteral("the size must be at least 1"));
            apply = [&t, longerThan] { t.faults.WriteInParts(longerThan); };
        } else if (verb == QLatin1String("routine-answer")) {
            // "routine-answer hpDumpProc 0|1|2 [X Y Z]" or "routine-answer hpDumpProc none|garbage"
            Need(w, 3, "a routine and its answer");
            if (w[1].compare(QLatin1String("hpDumpProc"), Qt::CaseInsensitive) != 0)
                throw Bad(QStringLiteral("no routine \"%1\"").arg(w[1]));
            const QString answer = w[2].toLower();
            QStringList words{answer};
            if (answer != QLatin1String("none") && answer != QLatin1String("garbage")) {
                // Called only for its check: a word that is not a whole number throws, and the
                // value itself is not needed because the answer is handed on as text.
                Whole(answer);
                // Either no point or a full one: three words, or six with X, Y and Z.
                if (w.size() != 3 && w.size() != 6)
                    throw Bad(QStringLiteral("an answer and no point or X Y Z"));
                // Parsing first refuses anything but numbers; 17 significant digits are enough for
                // a double to come back unchanged from its text.
                for (int i = 3; i < w.size(); ++i)
                    words << QString::number(Number(w[i]), 'g', 17);
            }
            apply = [&t, words] { t.faults.SetRoutineAnswer(words); };
        } else {
            // Any verb not matched above is tried as an input event, so the message for an unknown
            // statement comes from EventOf.
            const InputEvent e = EventOf(w, trimmed);
            apply = [&t, e] { t.input.Push(e); };
        }
        // Reached only when a branch has set the closure, since a branch that does not set it
        // throws; calling an empty std::function would throw an exception not caught here.
        apply();
    } catch (const Bad& bad) {
        return QString::fromStdString(bad.what());
    }
    return {};
}

// Statements before the wrong one keep their effect, as nothing is rolled back. error may be null
// and is not touched on success.
bool RunScript(const QString& text, ScriptTarget target, QString* error)
{
    const QStringList lines = os::SplitLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const QString why = RunScriptLine(lines[i], target);
        if (!why.isEmpty()) {
            // The number counts from 1 and includes blank and comment lines. The reason is filled
            // in last, so percent signs in it are not taken for placeholders.
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        }
    }
    return true;
}

} // namespace cadsim
