/*
 * Makes a level or layer, colour, weight or line style current in the CAD, and copies the current
 * properties onto new entities where the CAD does not do so itself. The MicroStation and AutoCAD
 * setters run inside InSymbologyFrame: the work tries automation or sends a command text, sets
 * `reached` when the CAD took the value, and returns a result code. Unless `reached` is set, the
 * cached value is forgotten on the way out. The result code and `reached` are separate: the code
 * makes the answer to the caller, the flag decides what happens to the cache.
 */
#include "cadlink/drawing/Symbology.h"

#include "cadlink/AutomationElseCommandLine.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/drawing/DrawingPorts.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/drawing/Parameters.h"
#include "cadlink/texts/CadTexts.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Try.h"
#include "platform/os/LogCaught.h"

namespace hookplane {

using automation::Call;
using automation::Get;
using automation::InvokeThrough;
using automation::PathStep;
using automation::Put;

namespace {

Variant ActiveSettings()
{
    return Get(CadLink().connection.CadApplication, QStringLiteral("ActiveSettings"));
}

Variant ActiveDesignFile()
{
    return Get(CadLink().connection.CadApplication, QStringLiteral("ActiveDesignFile"));
}

void UpdateApplication()
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadName == QLatin1String("ZwCAD") || s.platform.CadName == QLatin1String("GstarCAD"))
        return;
    // The outcome is not looked at, so a failing Update does not turn a setting already made into
    // a failure.
    automation::TryCall(s.connection.CadApplication, QStringLiteral("Update"));
}

// The collection's item of that name with a non-empty "Name", or empty.
Variant NamedItem(const Variant& collection, const QString& name)
{
    try {
        const Variant item = Call(collection, QStringLiteral("Item"), {Variant(name)});
        // Reading the name is part of the test: an item that comes back without a name, or raises
        // an error when asked, counts as absent just like a failed lookup.
        if (!Get(item, QStringLiteral("Name")).toString().isEmpty())
            return item;
    } catch (...) {
        LogCaught("NamedItem");
    }
    return {};
}

// An AutoCAD-like table's entry made current through automation: the document's table (which must
// answer its `probe` entry), its entry of that name or, where it has none, the one `missing` gives
// (DoneAdapted), set as the document's `active` entry. Not done when the table or the setting failed.
template <typename Missing>
int MakeEntryCurrent(const char* where, const QString& table, const QString& probe, const QString& name, const QString& active,
                     Missing missing)
{
    const Variant& document = CadLink().connection.CadDocument;
    try {
        const Variant entries = Get(document, table);
        // NamedItem cannot tell a missing entry from a table that does not answer. If even the
        // probe entry is not found, the table is taken as unusable, and `missing` is not called
        // for a name that may well exist.
        if (NamedItem(entries, probe).isEmpty())
            return crNotDone;
        Variant entry = NamedItem(entries, name);
        int result = crDone;
        if (entry.isEmpty()) {
            // An error raised by `missing` goes to the outer catch and gives crNotDone, with the
            // current entry unchanged.
            entry = missing(entries);
            result = CodeOf(CadAnswer::DoneAdapted);
        }
        // Caught separately so that the log names the property that failed and UpdateApplication
        // still runs, for instance after `missing` has added a layer.
        try {
            Put(document, active, entry);
        } catch (...) {
            LogCaught(QLatin1String(where) + QStringLiteral(": ") + active);
            result = crNotDone;
        }
        UpdateApplication();
        return result;
    } catch (...) {
        LogCaught(where);
        return crNotDone;
    }
}

bool SetAcadVariable(const QString& name, const Variant& value)
{
    // Failure becomes false instead of an exception, so callers can chain a second value or a
    // command text, and the Restore destructor below can call it.
    try {
        Call(CadLink().connection.CadDocument, QStringLiteral("SetVariable"), {Variant(name), value});
        return true;
    } catch (...) {
        LogCaught("SetAcadVariable: SetVariable");
        return false;
    }
}

// Whether a send reached the CAD.
bool Sent(int result)
{
    // DoneAdapted does not count here; the callers that accept it compare with crNotDone instead.
    return result == crDone;
}

// A cached value set back to "not set" unless the setter marks it reached: also when a text is refused.
class ForgottenUnlessReached {
public:
    explicit ForgottenUnlessReached(void (*forget)()) : forget_(forget) {}
    // Runs on early returns and during exceptions too. The function passed in must not throw,
    // since it is called from a destructor.
    ~ForgottenUnlessReached()
    {
        if (!reached)
            forget_();
    }
    ForgottenUnlessReached(const ForgottenUnlessReached&) = delete;
    ForgottenUnlessReached& operator=(const ForgottenUnlessReached&) = delete;
    bool reached = false;

private:
    void (*forget_)();
};

// The frame of a family's symbology setter: the link open for it, and the value the service cached
// forgotten unless the work marks it reached; the answer of the work's result code.
template <typename Work>
CadAnswer InSymbologyFrame(void (*forget)(), Work work)
{
    const CadLinkScope link;
    // Declared after the link, so it is destroyed first: the value is forgotten while `link` still
    // exists.
    ForgottenUnlessReached cached(forget);
    // The work gets the flag by reference, and the destructor of `cached` reads what it left
    // there. An exception from the work leaves the flag as it stood, which is false unless the
    // work had already set it.
    return AnswerOf(work(cached.reached));
}

// A level or layer name as given, its leading "*" taken off.
QString WithoutStar(const QString& requested)
{
    // Only one star is removed: "**A" becomes "*A".
    return requested.startsWith(QLatin1Char('*')) ? requested.mid(1) : requested;
}

} // namespace

QString UstnLevelKeyin(const QString& level)
{
    const QString n = cadtext::Keyin(level);
    // The level is selected, created and selected again, which serves an existing level as well as
    // a new one. If cadtext::Keyin leaves the name alone, A1 gives "lv=A1;level create A1;lv=A1".
    if (!n.contains(QLatin1Char(' ')))
        return QStringLiteral("lv=") + n + QStringLiteral(";level create ") + n + QStringLiteral(";lv=") + n;
    // A name with a space needs quotes in "level create"; the selection is sent both without and
    // with them.
    return QStringLiteral("lv=") + n + QStringLiteral(";level create \"") + n + QStringLiteral("\";lv=") + n +
           QStringLiteral(";lv=\"") + n + QLatin1Char('"');
}

QString AcadLayerCommand(const QString& prefix, int32_t cadType, const QString& layer)
{
    const QString name = cadtext::AcadLayerAnswer(layer);
    const QString command = cadType == cadIcad ? QStringLiteral("(command \"_layer\")") : QStringLiteral("_-layer");
    // Makes the layer and then sets it current; the extra return at the end closes the command,
    // which would otherwise wait for another option. For WALL, if the name passes unchanged, the
    // part after the command is "_n", WALL, "_s", WALL and an empty answer.
    return prefix + command + QStringLiteral("\r_n\r") + name + QStringLiteral("\r_s\r") + name + QStringLiteral("\r\r");
}

QString AcadColorCommand(const QString& prefix, int32_t cadType, int32_t cadVersion, int32_t color)
{
    // Colour 3 gives "_-Color", return, "3", return in the first form and (command "_COLOR" "3")
    // in the second; -1 puts bylayer in place of the number.
    const QString value = color == -1 ? QStringLiteral("bylayer") : QString::number(color);
    if (cadType == cadAcadR14 || cadType == cadAcad || cadVersion == cvNanoCad)
        return prefix + QStringLiteral("_-Color\r") + value + QLatin1Char('\r');
    return prefix + QStringLiteral("(command \"_COLOR\" \"") + value + QStringLiteral("\")\r");
}

namespace {

int UstnLineStyle(QString name)
{
    const CadLinkState& s = CadLink();
    // The comparisons are case-sensitive; a name not listed goes to cadtext::UstnName as it is.
    if (name.isEmpty() || name == QLatin1String("CONTINUOUS"))
        name = QStringLiteral("0");
    else if (name == QLatin1String("DOT"))
        name = QStringLiteral("1");
    else if (name == QLatin1String("DASHED"))
        name = QStringLiteral("2");
    name = cadtext::UstnName(name);
    const QString keyin = QStringLiteral("lc=") + cadtext::Keyin(name);
    if (!UstnByAutomation())
        return hookplane::SendCadCommandEx(keyin, false);
    // Errors from the queue are not caught here. Where `result` is set after the call, a failed
    // send therefore leaves it at crNotDone.
    auto queue = [&](const QString& text) {
        Call(Get(s.connection.CadApplication, QStringLiteral("CadInputQueue")), QStringLiteral("SendKeyin"), {Variant(text)});
    };
    int result = crNotDone;
    try {
        // First attempt: take the style object from the design file and set it directly. If any
        // step raises an error, the keyin attempts below follow.
        const Variant style = Call(Get(ActiveDesignFile(), QStringLiteral("LineStyles")), QStringLiteral("Item"), {Variant(name)});
        Put(ActiveSettings(), QStringLiteral("LineStyle"), style);
        return crDone;
    } catch (...) {
        LogCaught("UstnLineStyle");
    }
    try {
        bool lookupWorks = true;
        try {
            // Only tests whether GetLineStyle can be called at all; the style it returns is
            // dropped. The outcome chooses between looking the name up and sending it blind.
            Call(ActiveDesignFile(), QStringLiteral("GetLineStyle"), {Variant(QString())});
        } catch (...) {
            LogCaught("UstnLineStyle: GetLineStyle");
            lookupWorks = false;
        }
        if (lookupWorks) {
            bool found = false;
            // An error in this lookup leaves `found` false, the same as a style that does not
            // exist.
            IgnoringFailure("UstnLineStyle: GetLineStyle", [&] { found = !Call(ActiveDesignFile(), QStringLiteral("GetLineStyle"), {Variant(name)}).isEmpty(); });
            if (found) {
                queue(keyin);
                result = crDone;
            } else if (s.platform.CadVersionNumber >= kUstnConnectVersion && name == QLatin1String("0")) {
                // From that version on, a style "0" that the lookup does not find counts as done
                // without any keyin.
                result = crDone;
            }
        } else {
            // Without a lookup the keyin is sent first and checked afterwards: the active style's
            // number is read back, turned into its name and compared exactly with the requested
            // one.
            queue(keyin);
            try {
                const int32_t number =
                    Call(s.connection.CadApplication, QStringLiteral("GetCExpressionValue"), {Variant(QStringLiteral("tcb->symbology.style"))}).toInt32();
                const QString active = Call(ActiveDesignFile(), QStringLiteral("LineStyleName"), {Variant(number)}).toString();
                result = active == name ? crDone : crNotDone;
            } catch (...) {
                LogCaught("UstnLineStyle");
                // If the style cannot be read back, the keyin already sent is taken as having
                // worked.
                result = crDone;
            }
        }
    } catch (...) {
        LogCaught("UstnLineStyle");
    }
    if (result == crNotDone) {
        // Falls back to style 0, so that drawing does not go on in whichever style was active
        // before. The result stays crNotDone, so the requested style is forgotten and not taken as
        // current.
        IgnoringFailure("UstnLineStyle", [&] { queue(QStringLiteral("lc=0")); });
    }
    return result;
}

int AcadLineStyle(QString name)
{
    const CadLinkState& s = CadLink();
    // The reverse of the MicroStation mapping: "0" and an empty name both mean the continuous line
    // here.
    if (name.isEmpty() || name == QLatin1String("0"))
        name = QStringLiteral("CONTINUOUS");
    name = cadtext::AcadLinetypeName(name);
    // Drops "#" and the character after it and starts again with the rest, so "#2DOT" goes on as
    // "DOT". A name of only two characters is kept, as nothing would be left of it.
    if (name.size() > 2 && name.startsWith(QLatin1Char('#')))
        return AcadLineStyle(name.mid(2));
    int result = crNotDone;
    // A linetype the drawing lacks is replaced by CONTINUOUS and answered as DoneAdapted; that is
    // not crNotDone, so the command below is not sent.
    if (s.settings.useaxauto)
        result = MakeEntryCurrent("AcadLineStyle", QStringLiteral("Linetypes"), QStringLiteral("CONTINUOUS"), name,
                                  QStringLiteral("ActiveLinetype"),
                                  [](const Variant& types) { return NamedItem(types, QStringLiteral("CONTINUOUS")); });
    if (result == crNotDone) {
        const QString answer = cadtext::AcadLinetypeAnswer(name);
        // The command carries the requested name, not the CONTINUOUS substitute, and the code of
        // the send becomes the result.
        return hookplane::SendCadCommandEx(s.facts.CommandPrefix + QStringLiteral("CELTYPE\r") + answer + QLatin1Char('\r'), false);
    }
    return result;
}

// A line style made current by the family's routine: reached unless it failed or the CAD has none.
CadAnswer SetLineStyleBy(int (*inCad)(QString), const QString& name)
{
    return InSymbologyFrame(ForgetCadLineStyle, [&](bool& reached) {
        const int result = inCad(name);
        // A substituted linetype counts as reached too, so the cache keeps the requested name and
        // not the name of the substitute.
        reached = result != crNotDone && result != crNoOperation;
        return result;
    });
}

} // namespace

namespace {

// The one-time test: whether new entities miss the current properties. The test text and the
// CELWEIGHT it needs are undone on every path.
int32_t TestEntityProps(const CadObject& entity)
{
    const CadLinkState& s = CadLink();
    const QString layer = Get(Get(s.connection.CadDocument, QStringLiteral("ActiveLayer")), QStringLiteral("Name")).toString();
    // An entity that missed the current properties can only be told apart where the current value
    // is not the default. The tests go through layer, linetype and lineweight and stop at the
    // first one that differs from its default.
    if (layer != QLatin1String("0"))
        return Get(entity, QStringLiteral("Layer")).toString() != layer ? 1 : 0;
    const QString type = Get(Get(s.connection.CadDocument, QStringLiteral("ActiveLinetype")), QStringLiteral("Name")).toString();
    if (type != QLatin1String("ByLayer"))
        return Get(entity, QStringLiteral("LineType")).toString() != type ? 1 : 0;
    const int32_t weight = Call(s.connection.CadDocument, QStringLiteral("GetVariable"), {Variant(QStringLiteral("CELWEIGHT"))}).toInt32();
    if (weight != -1)
        return Get(entity, QStringLiteral("Lineweight")).toInt32() != weight ? 1 : 0;
    // Set up before CELWEIGHT is changed, so an error in the steps below still restores it. The
    // value -1 is right because this point is reached only when CELWEIGHT was -1; an empty `text`
    // means there is nothing to delete.
    struct Restore {
        Variant text;
        ~Restore()
        {
            if (!text.isEmpty())
                automation::TryCall(text, QStringLiteral("Delete"));
            SetAcadVariable(QStringLiteral("CELWEIGHT"), Variant(int32_t(-1)));
        }
    } restore;
    // Everything is at its default, so a difference is made: CELWEIGHT becomes 0 and a small text
    // is drawn. Call is used rather than SetAcadVariable so that a failure ends the test with an
    // exception.
    Call(s.connection.CadDocument, QStringLiteral("SetVariable"), {Variant(QStringLiteral("CELWEIGHT")), Variant(int32_t(0))});
    restore.text = Call(Get(s.connection.CadDocument, QStringLiteral("ModelSpace")), QStringLiteral("AddText"),
                        {Variant(QStringLiteral(".")), MakeCadPoint(0, 0, 0), Variant(0.1)});
    // The text's weight is read before `restore` is destroyed, so the text still exists at that
    // moment. A weight other than 0 means that it missed CELWEIGHT.
    return Get(restore.text, QStringLiteral("Lineweight")).toInt32() != 0 ? 1 : 0;
}

} // namespace

bool NewEntityPropsFixed()
{
    const CadLinkState& s = CadLink();
    // Also true while the test has not been made (-1), so that FixNewEntityProps gets as far as
    // making it.
    return s.platform.CadType == cadIcad && s.drawing.IcadEntityPropsFix != 0;
}

void FixNewEntityProps(const CadObject& entity)
{
    if (!NewEntityPropsFixed())
        return;
    const CadDrawingCache& d = CadLink().drawing;
    if (d.IcadEntityPropsFix == -1) {
        try {
            RecordNewEntityPropsFix(TestEntityProps(entity));
        } catch (...) {
            LogCaught("FixNewEntityProps");
            // A test that fails is recorded as "not needed", so it is not repeated for the next
            // entity and no properties are copied.
            RecordNewEntityPropsFix(0);
        }
    }
    // `d` refers to the live cache, so the value just recorded is the one seen here.
    if (d.IcadEntityPropsFix == 1)
        ApplyCurrentProps(entity);
}

void ApplyCurrentProps(const CadObject& entity)
{
    const CadLinkState& s = CadLink();
    // The name of the document's current table entry ("ActiveLayer").
    const auto activeName = [&](const char* active) {
        return InvokeThrough(s.connection.CadDocument, QString(QLatin1String(active)), PathStep::Get(QStringLiteral("Name")));
    };
    // Each property is guarded separately, so one that the entity refuses does not keep the others
    // from being set.
    IgnoringFailure("ApplyCurrentProps", [&] { Put(entity, QStringLiteral("Layer"), activeName("ActiveLayer")); });
    IgnoringFailure("ApplyCurrentProps", [&] { Put(entity, QStringLiteral("LineType"), activeName("ActiveLinetype")); });
    IgnoringFailure("ApplyCurrentProps", [&] {
        Put(entity, QStringLiteral("Lineweight"),
            Call(s.connection.CadDocument, QStringLiteral("GetVariable"), {Variant(QStringLiteral("CELWEIGHT"))}));
    });
    IgnoringFailure("ApplyCurrentProps", [&] {
        const QString text = Call(s.connection.CadDocument, QStringLiteral("GetVariable"), {Variant(QStringLiteral("CECOLOR"))}).toString();
        bool ok = false;
        const int32_t number = text.trimmed().toInt(&ok);
        // CECOLOR is text: "BYLAYER" in any case gives -1, "7" gives 7, and text that is not a
        // whole number, such as "BYBLOCK", gives 0.
        SetElementColor(entity, text.compare(QLatin1String("BYLAYER"), Qt::CaseInsensitive) == 0 ? -1 : ok ? number : 0);
    });
    IgnoringFailure("ApplyCurrentProps", [&] {
        // The value is not used: an entity without TextString raises an error here, which skips
        // the text style for everything that is not text.
        Get(entity, QStringLiteral("TextString"));
        Put(entity, QStringLiteral("StyleName"), activeName("ActiveTextStyle"));
    });
}

} // namespace hookplane

namespace family {

using namespace hookplane;

// --- The families' symbology; a family without it has no such operation ---

CadAnswer FamilyDrawing::SetCadLevel(const QString& name)
{
    return name.isEmpty() ? CadAnswer::Done : CadAnswer::NoOperation;
}

CadAnswer FamilyDrawing::SetCadColor(int32_t)
{
    return CadAnswer::NoOperation;
}

CadAnswer FamilyDrawing::SetCadWeight(int32_t)
{
    return CadAnswer::NoOperation;
}

CadAnswer FamilyDrawing::SetCadLineStyle(const QString&)
{
    return CadAnswer::NoOperation;
}

CadAnswer ustn::Drawing::SetCadLevel(const QString& requested)
{
    // Returns before the frame is entered, so an empty name neither opens the link nor forgets the
    // cached level.
    if (requested.isEmpty())
        return CadAnswer::Done;
    return InSymbologyFrame(ForgetCadLevel, [&](bool& reached) {
        QString name = WithoutStar(requested);
        bool number = false;
        name.toLongLong(&number);
        // "*12" selects level number 12 directly, without creating anything. "12" without the star
        // is treated as a name, and "*WALL" goes on below as WALL.
        if (requested.startsWith(QLatin1Char('*')) && number) {
            reached = Sent(hookplane::SendCadCommandEx(QStringLiteral("lv=") + cadtext::Keyin(name), false));
            return int(crDone);
        }
        name = cadtext::UstnLevelName(name);
        if (AutomationElseCommandLine(
                "SetCadLevel: the level by automation", UstnByAutomation(),
                [&] {
                    const Variant file = ActiveDesignFile();
                    const Variant levels = Get(file, QStringLiteral("Levels"));
                    Variant level = NamedItem(levels, name);
                    if (level.isEmpty()) {
                        level = Call(file, QStringLiteral("AddNewLevel"), {Variant(name)});
                        // A new level starts with these four members at 0; one that cannot be set
                        // is passed over, and the level is still used.
                        for (const char* member : {"ElementColor", "ElementLineStyle", "ElementLineWeight", "Number"})
                            automation::TryPut(level, QLatin1String(member), Variant(int32_t(0)));
                        // Comes after the members are set, so that they are written along with the
                        // new level.
                        Call(levels, QStringLiteral("Rewrite"));
                    }
                    Put(ActiveSettings(), QStringLiteral("Level"), level);
                    return true;
                },
                [&] { reached = Sent(hookplane::SendCadCommandEx(UstnLevelKeyin(name), false)); }))
            reached = true;
        // The answer is Done even if the keyin did not get through; such a failure shows only in
        // `reached`, which lets the level be sent again.
        return int(crDone);
    });
}

CadAnswer acad::Drawing::SetCadLevel(const QString& requested)
{
    if (requested.isEmpty())
        return CadAnswer::Done;
    return InSymbologyFrame(ForgetCadLevel, [&](bool& reached) {
        const CadLinkState& s = CadLink();
        QString name = cadtext::AcadLayerName(WithoutStar(requested));
        // A name of which AcadLayerName leaves nothing falls back to layer "0", the same entry
        // MakeEntryCurrent uses as its probe.
        if (name.isEmpty())
            name = QStringLiteral("0");
        int result = crNotDone;
        if (s.settings.useaxauto) {
            result = MakeEntryCurrent("SetCadLevel", QStringLiteral("Layers"), QStringLiteral("0"), name, QStringLiteral("ActiveLayer"),
                                      [&](const Variant& layers) { return Call(layers, QStringLiteral("Add"), {Variant(name)}); });
            // A layer that had to be added gives DoneAdapted and counts as reached as well.
            reached = result != crNotDone;
        }
        // The command text changes only `reached`; the code returned stays crNotDone, meaning that
        // automation did not do it.
        if (result == crNotDone)
            reached = Sent(hookplane::SendCadCommandEx(AcadLayerCommand(s.facts.CommandPrefix, s.platform.CadType, name), false));
        return result;
    });
}

CadAnswer ustn::Drawing::SetCadColor(int32_t color)
{
    return InSymbologyFrame(ForgetCadColor, [&](bool& reached) {
        // A false result covers the keyin route: the caller gets NotDone, while `reached` keeps
        // the outcome of the send for the cache.
        if (!AutomationElseCommandLine(
                "SetCadColor: Color by automation", UstnByAutomation(),
                [&] {
                    Put(ActiveSettings(), QStringLiteral("Color"), Variant(color));
                    return true;
                },
                [&] { reached = Sent(hookplane::SendCadCommandEx(QStringLiteral("co=") + QString::number(color), false)); }))
            return int(crNotDone);
        reached = true;
        return int(crDone);
    });
}

CadAnswer acad::Drawing::SetCadColor(int32_t color)
{
    return InSymbologyFrame(ForgetCadColor, [&](bool& reached) {
        const CadLinkState& s = CadLink();
        int result = crNotDone;
        if (s.settings.useaxauto && s.platform.CadVersion != cvNanoCad) {
            const QString value = color == -1 ? QStringLiteral("bylayer") : QString::number(color);
            // For -1 a CAD that refuses the word "bylayer" is offered "256", the number of the
            // same colour. Other colours get one attempt.
            reached = SetAcadVariable(QStringLiteral("CECOLOR"), Variant(value)) ||
                      (color == -1 && SetAcadVariable(QStringLiteral("CECOLOR"), Variant(QStringLiteral("256"))));
            if (reached)
                result = crDone;
        }
        if (!reached)
            reached = Sent(hookplane::SendCadCommandEx(AcadColorCommand(s.facts.CommandPrefix, s.platform.CadType, s.platform.CadVersion, color), false));
        return result;
    });
}

CadAnswer ustn::Drawing::SetCadWeight(int32_t weight)
{
    return InSymbologyFrame(ForgetCadWeight, [&](bool& reached) {
        int result = crNotDone;
        if (AutomationElseCommandLine(
                "SetCadWeight: LineWeight by automation", UstnByAutomation(),
                [&] {
                    Put(ActiveSettings(), QStringLiteral("LineWeight"), Variant(weight));
                    return true;
                },
                [&] { result = hookplane::SendCadCommandEx(QStringLiteral("wt=") + QString::number(weight), false); }))
            result = crDone;
        // Unlike the colour setter, this one answers with the code of the send, so the answer and
        // the cache agree.
        reached = Sent(result);
        return result;
    });
}

CadAnswer acad::Drawing::SetCadWeight(int32_t weight)
{
    return InSymbologyFrame(ForgetCadWeight, [&](bool& reached) {
        const CadLinkState& s = CadLink();
        // CELWEIGHT takes a lineweight, not a MicroStation weight: 2 is sent as 25 and -1 stays
        // -1.
        const int lineweight = UstnWeightToLineweight(weight);
        int result = crDone;
        // With useaxauto off, the left side decides and SetAcadVariable is not called; a failed
        // SetVariable leads to the same command text.
        if (!s.settings.useaxauto || !SetAcadVariable(QStringLiteral("CELWEIGHT"), Variant(int32_t(lineweight))))
            result = hookplane::SendCadCommandEx(s.facts.CommandPrefix + QStringLiteral("CELWEIGHT ") + QString::number(lineweight) + QLatin1Char('\r'),
                                                 false);
        reached = Sent(result);
        return result;
    });
}

CadAnswer ustn::Drawing::SetCadLineStyle(const QString& name)
{
    // The name is passed on untouched, since UstnLineStyle and AcadLineStyle map the continuous
    // style in opposite directions.
    return SetLineStyleBy(UstnLineStyle, name);
}

CadAnswer acad::Drawing::SetCadLineStyle(const QString& name)
{
    return SetLineStyleBy(AcadLineStyle, name);
}

} // namespace family
