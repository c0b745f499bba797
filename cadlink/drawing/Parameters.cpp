/*
 * Turns a text size, justification or angle into property writes on the CAD's automation objects
 * or into command texts, and holds the functions that write the drawing cache. The MicroStation
 * and AutoCAD setters hand two routes to AutomationElseCommandLine, one by automation and one as a
 * command text built by the pure text functions, and then record the value. In drawing mode the
 * recorded angle and text height decide whether an equal value is sent again. Unknown values are
 * marked in the cache by -1, -3 or an empty name, so these marks must stay outside the values
 * really requested.
 */
#include "cadlink/drawing/Parameters.h"
#include "cadlink/CadLinkStateWrite.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadFamily.h"
#include "cadlink/drawing/DrawingCacheWrite.h"

#include "cadlink/AutomationElseCommandLine.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/drawing/DrawingPorts.h"
#include "cadlink/texts/CadTexts.h"
#include "core/FileBounds.h"
#include "core/MyUtls.h"
#include "core/_Funkcje.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/LogCaught.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <cmath>
#include <numbers>

CadDrawingCache& WritableDrawingCache()
{
    // SetActiveAngle keeps a reference to CadLink().drawing while ReadUstnAngleMode writes through
    // this function, so both must lead to the same object.
    return CadLinkStateForSetup().drawing;
}

namespace hookplane {

using automation::Get;
using automation::Put;

namespace {

// Rows are filled by position, so the column order must follow the fields of Justification. A code
// is the sum of its two parts: 31 is centre 6 plus baseline 25, 10 is right 2 plus bottom 8. The
// rows may stand in another order, because the lookup compares codes.
const Justification kJustifications[] = {
    {0, 0, "LT", "lefttop", 6, 3, 0, 1, "TL"},
    {6, 6, "CT", "centertop", 7, 3, 1, 2, "TC"},
    {2, 12, "RT", "righttop", 8, 3, 2, 3, "TR"},
    {24, 1, "LC", "leftcenter", 9, 2, 0, 4, "ML"},
    {30, 7, "CC", "centercenter", 10, 2, 1, 5, "MC"},
    {26, 13, "RC", "rightcenter", 11, 2, 2, 6, "MR"},
    {8, 16, "LB", "leftbottom", 12, 1, 0, 7, "BL"},
    {14, 20, "CB", "centerbottom", 13, 1, 1, 8, "BC"},
    {10, 24, "RB", "rightbottom", 14, 1, 2, 9, "BR"},
    {25, 2, "LB", "leftdescender", std::nullopt, 0, 0, std::nullopt, "L"},
    {31, 8, "CB", "centerdescender", 1, 0, 1, 8, "C"},
    {27, 14, "RB", "rightdescender", 2, 0, 2, 9, "R"},
};
// Given for a code without a row. Having no ustnValue, it makes the automation route leave the
// text style's justification as it is.
const Justification kOtherJustification = {-1, std::nullopt, "LB", "", 0, 0, 0, 1, "BL"};

Variant ActiveTextStyle()
{
    return Get(Get(CadLink().connection.CadApplication, QStringLiteral("ActiveSettings")), QStringLiteral("TextStyle"));
}

// MicroStation's angle mode and format, by the object model or the query macro.
void ReadUstnAngleMode()
{
    CadDrawingCache& d = WritableDrawingCache();
    if (UstnByAutomation()) {
        try {
            const Variant settings = Get(CadLink().connection.CadApplication, QStringLiteral("ActiveSettings"));
            // The format is read into a local first, so that mode and format are stored together,
            // and only after both reads have succeeded.
            const int32_t format = Get(settings, QStringLiteral("AngleFormat")).toInt32();
            d.UstnAngleMode = Get(settings, QStringLiteral("AngleMode")).toInt32();
            d.UstnAngleFormat = format;
        } catch (...) {
            LogCaught("ReadUstnAngleMode");
            d.UstnAngleMode = -1;
        }
    }
    // A mode already known from an earlier call also ends here, so without automation the macro
    // runs only while the mode is -1.
    if (d.UstnAngleMode != -1)
        return;
    const QString file = UniqueTempFileName() + QStringLiteral(".tmp");
    const hookplane::UstnMacroAnswer a = hookplane::RunUstnMacroForAnswer(AngleQueryMacro(file), file, bounds::kSideFile);
    // If the macro fails or its first line is empty, the mode stays -1 and the next SetActiveAngle
    // by command asks again. A missing second line gives format 0.
    if (a.ran > 0 && a.read) {
        const QStringList lines = os::SplitLines(os::DecodeText(a.bytes));
        if (!lines.isEmpty() && !lines[0].isEmpty()) {
            d.UstnAngleMode = static_cast<int32_t>(std::lround(TextToFloat(lines[0])));
            d.UstnAngleFormat = static_cast<int32_t>(std::lround(lines.size() > 1 ? TextToFloat(lines[1]) : 0));
        }
    }
}

} // namespace

const Justification& JustificationOf(int code)
{
    // A linear search over static rows: the reference returned stays valid for the whole run and
    // there is no "not found" answer to check for.
    for (const Justification& j : kJustifications)
        if (j.code == code)
            return j;
    return kOtherJustification;
}

int JustificationCode(int requested)
{
    // The mask also folds negative and large requests: -1 becomes 255 and so 25, while 264 becomes
    // 8.
    const int code = requested & 0xFF;
    return code == 255 ? 25 : code;
}

int UstnWeightToLineweight(int weight)
{
    // Weights 9 to 13 share 158, so the way back is not exact: 12 gives 158, and
    // LineweightToUstnWeight(158) gives 9. Weights above 14, and negative ones other than -1, give
    // 211.
    static const int table[] = {15, 18, 25, 35, 50, 70, 100, 120, 140, 158, 158, 158, 158, 158, 200};
    if (weight == -1)
        return -1;
    if (weight >= 0 && weight <= 14)
        return table[weight];
    return 211;
}

int LineweightToUstnWeight(int lineweight)
{
    // Neighbouring lineweights fold into one weight, as 50, 53 and 60 into 4. A value without a
    // case, 15 among them, gives 0.
    switch (lineweight) {
    case -1: return -1;
    case 18: case 20: return 1;
    case 25: case 30: return 2;
    case 35: case 40: return 3;
    case 50: case 53: case 60: return 4;
    case 70: case 80: return 5;
    case 90: case 100: case 106: return 6;
    case 120: return 7;
    case 140: return 8;
    case 158: return 9;
    case 200: return 14;
    case 211: return 15;
    default: return 0;
    }
}

double AutomationAngle(double degrees)
{
    // 90 degrees gives 270 degrees, about 4.712 radians. The result is not reduced to one turn: 0
    // gives a full 2 pi, and an angle above 360 gives a negative value.
    return (360 - degrees) * std::numbers::pi / 180;
}

QString TextSizeKeyin(double height, double width, double slant)
{
    // A negative value means "leave this part alone". Height 2.5 with width and slant at -1 gives
    // just "th=2.5000000", without a separator.
    QStringList parts;
    if (height >= 0)
        parts << QStringLiteral("th=") + FloatToTextFixed(height, 7);
    if (width >= 0)
        parts << QStringLiteral("tw=") + FloatToTextFixed(width, 7);
    if (slant >= 0)
        parts << QStringLiteral("active txslant ") + FloatToTextFixed(slant, 7);
    return parts.join(QLatin1Char(';'));
}

QString JustificationKeyin(int code, float versionNumber)
{
    const Justification& j = JustificationOf(code);
    // The comparison is strict, so version 8.11 itself still takes the short form. There bottom
    // and baseline fall together: codes 8 and 25 both give LB.
    if (versionNumber > 8.11f)
        return QStringLiteral("textstyleset singlelinejust=") + QLatin1String(j.longName);
    return QStringLiteral("active txj=") + QLatin1String(j.shortName);
}

QString ActiveAngleKeyin(double angle, int mode, int format)
{
    // The turn by the mode is made in degrees, so it has to come before the change of unit. Angle
    // 30 in mode 0 is 330, which format 2 makes 366.66666667; in mode 1 it is 120. Another mode,
    // -1 included, leaves the angle unturned.
    double value = mode == 0 ? 360 - angle : mode == 1 ? angle + 90 : angle;
    if (format == 2)
        value *= 200.0 / 180.0;
    else if (format == 3)
        value *= std::numbers::pi / 180.0;
    return QStringLiteral("active angle ") + FloatToTextFixed(value, 8);
}

QStringList AngleQueryMacro(const QString& answerFile)
{
    // ReadUstnAngleMode takes the first line of the answer as the mode and the second as the
    // format, so the two Write lines must keep their order. With "On Error Resume Next" a failing
    // expression does not stop the macro before the file is written.
    return {QStringLiteral("Sub main"),
            QStringLiteral("Dim a1 as String"),
            QStringLiteral("Dim a2 as String"),
            QStringLiteral("On Error Resume Next"),
            QStringLiteral("a1=MbeCExpressionstring(\"tcb->tentsubmode\")"),
            QStringLiteral("a2=MbeCExpressionstring(\"tcb->anglefmt\")"),
            QStringLiteral("Open ") + cadtext::BasicString(answerFile) + QStringLiteral(" For Output As #1"),
            QStringLiteral("Write #1,a1"),
            QStringLiteral("Write #1,a2"),
            QStringLiteral("Close #1"),
            QStringLiteral("End Sub")};
}

// --- What the drawing routines record ---

void ForgetCadLevel()
{
    WritableDrawingCache().CurrentLevel.clear();
}

void ForgetCadColor()
{
    // The mark is -3 because -1 is a real request, the colour "bylayer".
    WritableDrawingCache().CurrentColor = -3;
}

void ForgetCadWeight()
{
    WritableDrawingCache().CurrentWeight = -3;
}

void ForgetCadLineStyle()
{
    WritableDrawingCache().CurrentLineStyle.clear();
}

void RecordTextSize(double height, double width)
{
    CadDrawingCache& d = WritableDrawingCache();
    d.TextHeight = height;
    d.TextWidth = width;
}

void RecordTextStyleHeight(double height)
{
    WritableDrawingCache().TextStyleHeight = height;
}

void SwitchDrawingMode(bool on, CadConnectionPort* connection)
{
    const CadLinkState& s = CadLink();
    // EndDrawingMode runs while the cache still says drawing mode is on; the new state is recorded
    // last. Switching off what is already off makes no call to the CAD.
    if (UstnByAutomation() && s.drawing.DrawingMode && !on && connection) {
        CadLinkScope link;
        GuardedCadCall("SetDrawingMode", [&] { connection->EndDrawingMode(); });
    }
    // Only the change from off to on forgets the parameters; a repeated "on" keeps them, and with
    // them the saving of repeated commands.
    if (!s.drawing.DrawingMode && on)
        ResetDrawParams();
    RecordDrawingMode(on);
}

void RecordNewEntityPropsFix(int32_t fix)
{
    WritableDrawingCache().IcadEntityPropsFix = fix;
}

} // namespace hookplane

namespace family {

using namespace hookplane;

// --- The families' text parameters and active angle; a family without them only records them ---

CadAnswer FamilyDrawing::SetTextSize(double height, double width, double)
{
    const CadLinkScope link;
    // The size is recorded although the answer is NotDone, so the cache tells what was requested,
    // not what the CAD has.
    RecordTextSize(height, width);
    return CadAnswer::NotDone;
}

CadAnswer FamilyDrawing::SetTextJustification(int32_t requested)
{
    // The narrowing loses nothing: JustificationCode gives 0 to 254.
    WritableDrawingCache().TextJustification = static_cast<int16_t>(JustificationCode(requested));
    return CadAnswer::NotDone;
}

CadAnswer FamilyDrawing::SetActiveAngle(double angle)
{
    WritableDrawingCache().ActiveAngle = angle;
    return CadAnswer::Done;
}

CadAnswer ustn::Drawing::SetTextSize(double height, double width, double slant)
{
    const CadLinkScope link;
    AutomationElseCommandLine(
        "SetTextSize: the text style by automation", UstnByAutomation(),
        [&] {
            // Negative values are skipped one by one, so a call can change the height and leave
            // the style's width and slant untouched.
            const std::pair<const char*, double> parts[] = {{"Height", height}, {"Width", width}, {"Slant", slant}};
            for (const auto& [member, value] : parts)
                if (value >= 0)
                    Put(ActiveTextStyle(), QLatin1String(member), Variant(value));
            return true;
        },
        [&] {
            const QString keyin = TextSizeKeyin(height, width, slant);
            // With all three values negative the keyin is empty and nothing is sent.
            if (!keyin.isEmpty())
                hookplane::SendCadCommandEx(keyin, false);
        });
    RecordTextSize(height, width);
    return CadAnswer::Done;
}

CadAnswer ustn::Drawing::SetTextJustification(int32_t requested)
{
    const int code = JustificationCode(requested);
    {
        const CadLinkScope link;
        AutomationElseCommandLine(
            "SetTextJustification: Justification by automation", UstnByAutomation(),
            [&] {
                // A code outside the table sets nothing, yet the route still reports success, so
                // no keyin follows from it.
                if (const std::optional<int> value = JustificationOf(code).ustnValue)
                    Put(ActiveTextStyle(), QStringLiteral("Justification"), Variant(int32_t(*value)));
                return true;
            },
            [&] { hookplane::SendCadCommandEx(JustificationKeyin(code, CadLink().platform.CadVersionNumber), false); });
    }
    // The base class's version masks the request again and stores the code; its own NotDone is
    // dropped.
    FamilyDrawing::SetTextJustification(requested);
    return CadAnswer::Done;
}

CadAnswer ustn::Drawing::SetActiveAngle(double angle)
{
    const CadDrawingCache& d = CadLink().drawing;
    CadAnswer result = CadAnswer::Done;
    // The angle is skipped only in drawing mode, when it equals the recorded one exactly and the
    // angle mode is known.
    if (!d.DrawingMode || angle != d.ActiveAngle || d.UstnAngleMode == -1) {
        const CadLinkScope link;
        result = CadAnswer::NotDone;
        if (AutomationElseCommandLine(
                "SetActiveAngle: Angle by automation", UstnByAutomation(),
                [&] {
                    Put(Get(CadLink().connection.CadApplication, QStringLiteral("ActiveSettings")), QStringLiteral("Angle"),
                        Variant(AutomationAngle(angle)));
                    // Reports failure while the mode is unknown, even though Angle has just been
                    // set: the mode is read only in the command route below.
                    return d.UstnAngleMode != -1;
                },
                [&] {
                    // `d` refers to the cache itself, so the next statement sees the mode and
                    // format just read.
                    if (d.UstnAngleMode == -1)
                        ReadUstnAngleMode();
                    hookplane::SendCadCommandEx(ActiveAngleKeyin(angle, d.UstnAngleMode, d.UstnAngleFormat), false);
                }))
            result = CadAnswer::Done;
    }
    FamilyDrawing::SetActiveAngle(angle);
    return result;
}

CadAnswer acad::Drawing::SetTextSize(double height, double width, double)
{
    const CadLinkScope link;
    const CadLinkState& s = CadLink();
    // A height not set is not sent: the command would leave the CAD waiting for a value.
    if (height >= 0 && !(s.drawing.DrawingMode && height == s.drawing.TextHeight)) {
        // The automation route is offered without looking at settings.useaxauto, which the layer,
        // colour, weight and line style setters for AutoCAD do check.
        AutomationElseCommandLine(
            "SetTextSize: TEXTSIZE by automation", true,
            [&] {
                automation::Call(s.connection.CadDocument, QStringLiteral("SetVariable"), {Variant(QStringLiteral("TEXTSIZE")), Variant(height)});
                return true;
            },
            [&] {
                hookplane::SendCadCommandEx(s.facts.CommandPrefix + QStringLiteral("_TEXTSIZE ") + FloatToTextFixed(height, 6) + QLatin1Char('\r'),
                                            false);
            });
    }
    // Also reached when nothing was sent. Width is only recorded here, and the slant is ignored.
    RecordTextSize(height, width);
    return CadAnswer::NotDone;
}

} // namespace family

// --- The drawing cache as the services and the link's callers change it ---

void ResetDrawParams()
{
    // The active angle, the text style's fixed height and MicroStation's angle mode and format are
    // kept. With the height at 0, the next positive text height differs from the cache and is
    // sent.
    CadDrawingCache& d = WritableDrawingCache();
    d.CurrentColor = -3;
    d.CurrentWeight = -3;
    d.CurrentLineStyle.clear();
    d.CurrentLevel.clear();
    d.TextHeight = 0;
    d.TextWidth = 0;
    d.TextJustification = 25;
}

void RecordDrawingMode(bool on)
{
    // Sets the flag alone; forgetting the parameters and ending the CAD's drawing mode belong to
    // SwitchDrawingMode.
    WritableDrawingCache().DrawingMode = on;
}

void RecordCadLevel(const QString& name)
{
    WritableDrawingCache().CurrentLevel = name;
}

void RecordCadColor(int32_t color)
{
    WritableDrawingCache().CurrentColor = color;
}

void RecordCadWeight(int32_t weight)
{
    WritableDrawingCache().CurrentWeight = weight;
}

void RecordCadLineStyle(const QString& name)
{
    WritableDrawingCache().CurrentLineStyle = name;
}

void SetBlockFolder(const QString& folder)
{
    WritableDrawingCache().BlockFolder = folder;
}

void ResetActiveAngle()
{
    // In drawing mode, with the angle mode known, a following SetActiveAngle(0) for MicroStation
    // then sends nothing.
    WritableDrawingCache().ActiveAngle = 0;
}
