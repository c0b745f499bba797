/*
 * Draws lines and rectangles, sets undo marks and returns the CAD to its idle command, with a
 * version for each CAD family. Most operations have two routes: calls on the CAD's automation
 * objects, or a command text built by the small functions at the top and sent with
 * SendCadCommandEx. The drawing methods take points with the axes exchanged, so they swap x and y
 * before anything else; the text builders expect coordinates already swapped. CadLinkScope objects
 * hold the link for the automation calls, and results go back as CadAnswer values. The AutoCAD
 * family's drawing falls back to the command text when automation fails, while MicroStation's line
 * does not.
 */
#include "cadlink/drawing/Lines.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/drawing/DrawingPorts.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/drawing/Symbology.h"
#include "cadlink/drawing/UstnPoint.h"
#include "core/_Funkcje.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Try.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/LogCaught.h"

namespace hookplane {

using automation::Call;
using automation::Get;
using automation::InvokePath;
using automation::InvokeThrough;
using automation::PathStep;
using automation::Put;

namespace {

// A negative value that rounds to zero keeps its minus sign.
QString Signed(double v, int decimals)
{
    return os::FormatFixed(v, decimals, os::RoundedZero::KeepsSign);
}

QString Xy(double x, double y)
{
    return FloatToTextFixed(x, 4) + QLatin1Char(',') + FloatToTextFixed(y, 4);
}

QString Xyz(double x, double y, double z)
{
    return Xy(x, y) + QLatin1Char(',') + FloatToTextFixed(z, 4);
}

} // namespace

// Silent mode lasts as long as the object lives. The destructor sets it to false and not to an
// earlier value, so an inner object would end the silence of an outer one.
DesignCadSilence::DesignCadSilence()
{
    Put(CadLink().connection.CadDocument, QStringLiteral("SilentMode"), Variant(true));
}

DesignCadSilence::~DesignCadSilence()
{
    // TryPut rather than Put: the destructor may run while an exception is already unwinding, and
    // a second one thrown here would end the program.
    automation::TryPut(CadLink().connection.CadDocument, QStringLiteral("SilentMode"), Variant(false));
}

// The call takes two or three arguments depending on the fact recorded for the connected
// DesignCAD; with two, Z is dropped.
void DesignCadCommandPoint(const Variant& points, double X, double Y, double Z)
{
    if (CadLink().facts.DesignCad2DPoints)
        Call(points, QStringLiteral("SetCommandPoint"), {Variant(X), Variant(Y)});
    else
        Call(points, QStringLiteral("SetCommandPoint"), {Variant(X), Variant(Y), Variant(Z)});
}

// A tiny negative value keeps its sign: -0.00001 with 3 decimals is written as "-0.000".
QString CommandPoint(double X, double Y, double Z, int decimals)
{
    return Signed(X, decimals) + QLatin1Char(',') + Signed(Y, decimals) + QLatin1Char(',') + Signed(Z, decimals);
}

QString UstnLineKeyin(double X1, double Y1, double Z1, double X2, double Y2, double Z2)
{
    // One height other than zero gives both points three coordinates. A line from 1,2,0 to 3,4,5
    // is sent with "xy=1.0000,2.0000,0.0000" and "xy=3.0000,4.0000,5.0000"; with both heights 0
    // the third number is left out.
    const bool z = Z1 != 0 || Z2 != 0;
    return QStringLiteral("place line;xy=") + (z ? Xyz(X1, Y1, Z1) : Xy(X1, Y1)) + QStringLiteral(";xy=") +
           (z ? Xyz(X2, Y2, Z2) : Xy(X2, Y2)) + QStringLiteral(";nocommand");
}

QString AcadLineCommand(double X1, double Y1, double Z1, double X2, double Y2, double Z2)
{
    // The blanks act as Enter on the AutoCAD command line. The first CR enters the second point
    // and the second CR ends LINE, which would otherwise go on asking for further points.
    return QStringLiteral("_LINE ") + Xyz(X1, Y1, Z1) + QLatin1Char(' ') + Xyz(X2, Y2, Z2) + QStringLiteral("\r\r");
}

// The fill is switched off first so that the block is drawn as an outline. The final "null" leaves
// the placement command, which would otherwise stay active for another block.
QString UstnRectKeyin(double X1, double Y1, double X2, double Y2)
{
    return QStringLiteral("active fill off;place block orthogonal;xy=") + FloatToTextFixed(X1, 6) + QLatin1Char(',') +
           FloatToTextFixed(Y1, 6) + QStringLiteral(";xy=") + FloatToTextFixed(X2, 6) + QLatin1Char(',') +
           FloatToTextFixed(Y2, 6) + QStringLiteral(";null");
}

// Each CR enters one corner, and the second completes the command: corners 0,0 and 10,5 give
// "_Rectangle 0.000,0.000", CR, "10.000,5.000", CR.
QString AcadRectCommand(double X1, double Y1, double X2, double Y2)
{
    return QStringLiteral("_Rectangle ") + Signed(X1, 3) + QLatin1Char(',') + Signed(Y1, 3) + QLatin1Char('\r') + Signed(X2, 3) +
           QLatin1Char(',') + Signed(Y2, 3) + QLatin1Char('\r');
}

namespace {

// An AutoCAD-like undo group's start or end: the document's member with automation, else the UNDO option.
CadAnswer AcadUndoGroup(bool automation, const QString& member, const char* where, const QString& command)
{
    const CadLinkState& s = CadLink();
    // Other types of the family, such as cadAcadR14, are turned away before either route is tried.
    if (s.platform.CadType != cadAcad && s.platform.CadType != cadIcad)
        return CadAnswer::NoOperation;
    // With automation chosen, an error is logged and answered with NoOperation; the command text
    // is not tried afterwards.
    if (automation) {
        try {
            Call(Get(s.connection.CadApplication, QStringLiteral("ActiveDocument")), member);
            return CadAnswer::Done;
        } catch (...) {
            LogCaught(where);
            return CadAnswer::NoOperation;
        }
    }
    return AnswerOf(hookplane::SendCadCommandEx(command, false));
}

} // namespace

// The cancel flag matters only for MicroStation, where it chooses between starting the default
// command and sending "null". The AutoCAD family ignores it.
int StartDefaultCommand(bool cancel)
{
    const CadLinkScope link;
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadUstn7 || s.platform.CadType == cadUstn8) {
        if (UstnByAutomation()) {
            if (cancel)
                Call(Get(s.connection.CadApplication, QStringLiteral("CommandState")), QStringLiteral("StartDefaultCommand"));
            else
                Call(Get(s.connection.CadApplication, QStringLiteral("CadInputQueue")), QStringLiteral("SendCommand"),
                     {Variant(QStringLiteral("null")), Variant(false)});
            return crDone;
        }
        // Without automation the default command is started through a BASIC macro. The answer is
        // crDone whatever the macro did, as its result is not looked at.
        if (cancel) {
            hookplane::RunUstnMacroWait({QStringLiteral("Sub main"), QStringLiteral("MbeStartDefaultCommand"), QStringLiteral("End Sub")});
            return crDone;
        }
        return hookplane::SendCadCommandEx(QStringLiteral("null"), false);
    }
    if (IsAcadFamily(s.platform.CadType)) {
        if (s.settings.useaxauto) {
            try {
                // CMDACTIVE is 0 when no command is running, so there is nothing to end and
                // nothing is sent. If the variable cannot be read, the command prefix is sent as
                // if a command were active.
                if (Call(s.connection.CadDocument, QStringLiteral("GetVariable"), {Variant(QStringLiteral("CMDACTIVE"))}).toInt32() == 0)
                    return crDone;
            } catch (...) {
                LogCaught("StartDefaultCommand: GetVariable");
            }
        }
        return hookplane::SendCadCommandEx(s.facts.CommandPrefix, false);
    }
    return crNoOperation;
}

} // namespace hookplane

namespace family {

using namespace hookplane;

// --- The families' lines, rectangles and undo groups ---

CadAnswer ustn::Drawing::DrawCadLine(double x1, double y1, double z1, double x2, double y2, double z2)
{
    // The caller's first coordinate is the CAD's Y: a point passed as 100, 200 is drawn at X 200,
    // Y 100. Z stays as it is. The other drawing methods swap the same way.
    const double X1 = y1, Y1 = x1, Z1 = z1, X2 = y2, Y2 = x2, Z2 = z2;
    const CadLinkState& s = CadLink();
    if (UstnByAutomation() && s.drawing.DrawingMode) {
        const CadLinkScope link;
        try {
            // The new element goes to the active model in the same request that creates it.
            const Variant& app = s.connection.CadApplication;
            // On(app) makes the second step start again from the application, not from the new
            // line. The empty Variant in AddElement only holds the place of argument 0;
            // WithResultOf(0, 0) puts the result of step 0, the line, there.
            InvokePath(app, {PathStep::Call(QStringLiteral("CreateLineElement2"), {Variant(), UstnPoint(X1, Y1, Z1), UstnPoint(X2, Y2, Z2)}),
                             PathStep::Get(QStringLiteral("ActiveModelReference")).On(app),
                             PathStep::Call(QStringLiteral("AddElement"), {Variant()}).WithResultOf(0, 0)});
            return CadAnswer::Done;
        } catch (...) {
            LogCaught("DrawCadLine");
            return CadAnswer::NotDone;
        }
    }
    return AnswerOf(hookplane::SendCadCommandEx(UstnLineKeyin(X1, Y1, Z1, X2, Y2, Z2), true));
}

CadAnswer acad::Drawing::DrawCadLine(double x1, double y1, double z1, double x2, double y2, double z2)
{
    const double X1 = y1, Y1 = x1, Z1 = z1, X2 = y2, Y2 = x2, Z2 = z2;
    const CadLinkState& s = CadLink();
    const CadLinkScope link;
    // cadAcadR14 goes straight to the command text, even with automation switched on.
    if (s.settings.useaxauto && s.platform.CadType != cadAcadR14) {
        try {
            std::vector<PathStep> add{PathStep::Get(QStringLiteral("ModelSpace")),
                                      PathStep::Call(QStringLiteral("AddLine"), {MakeCadPoint(X1, Y1, Z1), MakeCadPoint(X2, Y2, Z2)})};
            if (!NewEntityPropsFixed()) {
                // Nothing goes between adding the line and updating it: both go in the one request.
                add.push_back(PathStep::Call(QStringLiteral("Update")));
                InvokePath(s.connection.CadDocument, std::move(add));
                return CadAnswer::Done;
            }
            // When the new line's properties must be corrected, the request ends at AddLine, so
            // that the line object comes back and can be changed. Update follows the correction so
            // that the drawing shows the corrected line.
            const Variant line = InvokePath(s.connection.CadDocument, std::move(add));
            FixNewEntityProps(line);
            Call(line, QStringLiteral("Update"));
            return CadAnswer::Done;
        } catch (...) {
            // No return here: after an error the command text below is used.
            LogCaught("DrawCadLine");
        }
    }
    return AnswerOf(hookplane::SendCadCommandEx(AcadLineCommand(X1, Y1, Z1, X2, Y2, Z2), false));
}

CadAnswer other::Drawing::DrawCadLine(double x1, double y1, double z1, double x2, double y2, double z2)
{
    const double X1 = y1, Y1 = x1, Z1 = z1, X2 = y2, Y2 = x2, Z2 = z2;
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadTurbo) {
        const CadLinkScope link;
        InvokeThrough(
            s.connection.CadDocument, QStringLiteral("Graphics"),
            PathStep::Call(QStringLiteral("AddLineSingle"), {Variant(X1), Variant(Y1), Variant(Z1), Variant(X2), Variant(Y2), Variant(Z2)}));
        return CadAnswer::Done;
    }
    if (s.platform.CadType == cadDesign) {
        const CadLinkScope link;
        // Declared after the link scope, so it is destroyed first and silent mode is switched off
        // while the link is still held.
        const DesignCadSilence silent;
        const Variant line = Get(s.connection.CadDocument, QStringLiteral("Line"));
        const Variant points = Get(s.connection.CadDocument, QStringLiteral("CmdPoints"));
        // Draw takes its ends from the document's command points, so both must be set before it,
        // start point first.
        DesignCadCommandPoint(points, X1, Y1, Z1);
        DesignCadCommandPoint(points, X2, Y2, Z2);
        Call(line, QStringLiteral("Draw"));
        return CadAnswer::Done;
    }
    if (s.platform.CadType == cadCorel) {
        const CadLinkScope link;
        try {
            // CorelDRAW works in the plane, so both heights are dropped.
            InvokeThrough(s.connection.CadDocument, QStringLiteral("ActiveLayer"),
                          PathStep::Call(QStringLiteral("CreateLineSegment"), {Variant(X1), Variant(Y1), Variant(X2), Variant(Y2)}));
            // The segment just created is the active shape; it is deselected so that it does not
            // stay selected after drawing.
            InvokeThrough(s.connection.CadDocument, QStringLiteral("ActiveShape"), PathStep::Put(QStringLiteral("Selected"), Variant(false)));
            return CadAnswer::Done;
        } catch (...) {
            LogCaught("DrawCadLine");
            return CadAnswer::NotDone;
        }
    }
    return CadAnswer::NoOperation;
}

CadAnswer ustn::Drawing::DrawCadRect(double x1, double y1, double x2, double y2)
{
    // The swap is done in the argument order here: y1 goes in as the CAD's X and x1 as its Y.
    return AnswerOf(hookplane::SendCadCommandEx(UstnRectKeyin(y1, x1, y2, x2), true));
}

CadAnswer acad::Drawing::DrawCadRect(double x1, double y1, double x2, double y2)
{
    const double X1 = y1, Y1 = x1, X2 = y2, Y2 = x2;
    const CadLinkState& s = CadLink();
    const CadLinkScope link;
    // Automation is used only when none of these exceptions holds; for the types, versions and the
    // fact named here the rectangle is drawn by command text at once.
    if (s.settings.useaxauto && s.platform.CadType != cadAcadR14 && !s.facts.IcadUseSendCommand && s.platform.CadVersion != cvProgeCad2017 && s.platform.CadVersion != cvGstarCad2022) {
        try {
            // The corners run round the outline, so consecutive points share a side: for 0,0 and
            // 10,5 they are 0,0, then 0,5, then 10,5, then 10,0. The last side, back to the start,
            // comes from setting Closed. In a crosswise order the sides would cross.
            const double corners[4][3] = {{X1, Y1, 0}, {X1, Y2, 0}, {X2, Y2, 0}, {X2, Y1, 0}};
            Variant vertices;
            if (s.platform.CadType == cadIcad && s.facts.IcadPointObjects) {
                const auto createPoints = [&] {
                    return InvokeThrough(s.connection.CadApplication, QStringLiteral("Library"), PathStep::Call(QStringLiteral("CreatePoints")));
                };
                vertices = createPoints();
                // Two ways of filling, as point collections differ. Forward, corner n goes to item
                // n after an Add has made room for it. In reverse, corners 3 to 0 are all written
                // to item 0, which gives the same order where Add puts the new point in front of
                // the others.
                auto fill = [&](bool reverse) {
                    for (int n = 0; n < 4; ++n) {
                        const double* c = corners[reverse ? 3 - n : n];
                        const Variant item = Call(vertices, QStringLiteral("item"), {Variant(int32_t(reverse ? 0 : n))});
                        Put(item, QStringLiteral("x"), Variant(c[0]));
                        Put(item, QStringLiteral("y"), Variant(c[1]));
                        Put(item, QStringLiteral("z"), Variant(c[2]));
                        // No Add after the last corner, or the polyline would get a fifth point
                        // that was never set.
                        if (n < 3)
                            Call(vertices, QStringLiteral("Add"));
                    }
                };
                try {
                    Call(vertices, QStringLiteral("Add"));
                    fill(false);
                } catch (...) {
                    LogCaught("DrawCadRect: Add");
                    // A new collection is needed, because the failed attempt may have left points
                    // in the old one. An error in this second attempt goes to the outer catch and
                    // so to the command text.
                    vertices = createPoints();
                    fill(true);
                }
            } else {
                // AddPolyLine takes one flat list, x, y, z for each corner in turn: 4 corners give
                // 12 numbers.
                std::vector<Variant> values;
                for (const auto& c : corners)
                    for (double v : c)
                        values.emplace_back(v);
                vertices = Variant(VariantArray::FromList(std::move(values)));
            }
            const Variant polyline = InvokeThrough(s.connection.CadDocument, QStringLiteral("ModelSpace"),
                                                   PathStep::Call(QStringLiteral("AddPolyLine"), {vertices}));
            // The polyline is corrected and closed before Update, so that the redraw shows its
            // final state.
            FixNewEntityProps(polyline);
            Put(polyline, QStringLiteral("Closed"), Variant(true));
            Call(polyline, QStringLiteral("Update"));
            return CadAnswer::Done;
        } catch (...) {
            LogCaught("DrawCadRect");
        }
    }
    return AnswerOf(hookplane::SendCadCommandEx(AcadRectCommand(X1, Y1, X2, Y2), false));
}

// Only TurboCAD has a rectangle here. DesignCAD and CorelDRAW, which can draw lines above, answer
// NoOperation.
CadAnswer other::Drawing::DrawCadRect(double x1, double y1, double x2, double y2)
{
    const double X1 = y1, Y1 = x1, X2 = y2, Y2 = x2;
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadTurbo) {
        const CadLinkScope link;
        try {
            InvokeThrough(
                s.connection.CadDocument, QStringLiteral("Graphics"),
                PathStep::Call(QStringLiteral("AddLineRectangle"), {Variant(X1), Variant(Y1), Variant(0.0), Variant(X2), Variant(Y2), Variant(0.0)}));
            return CadAnswer::Done;
        } catch (...) {
            LogCaught("DrawCadRect: Graphics");
            return CadAnswer::NotDone;
        }
    }
    return CadAnswer::NoOperation;
}

CadAnswer ustn::Drawing::CadUndoMark()
{
    const CadLinkScope link;
    // The "mark" key-in sets a point in MicroStation's undo buffer that a later undo can go back
    // to.
    return AnswerOf(hookplane::SendCadCommandEx(QStringLiteral("mark"), false));
}

CadAnswer acad::Drawing::CadUndoMark()
{
    const CadLinkScope link;
    const CadLinkState& s = CadLink();
    // ZwCAD+ and the cadIcad type set the mark by command text even when automation is switched
    // on.
    const bool automation = s.settings.useaxauto && s.platform.CadName != QLatin1String("ZwCAD+") && s.platform.CadType != cadIcad;
    return AcadUndoGroup(automation, QStringLiteral("StartUndoMark"), "CadUndoMark: ActiveDocument", QStringLiteral("_.UNDO _MARK\r"));
}

CadAnswer acad::Drawing::CadUndoEnd()
{
    const CadLinkScope link;
    return AcadUndoGroup(CadLink().settings.useaxauto, QStringLiteral("EndUndoMark"), "CadUndoEnd: ActiveDocument",
                         QStringLiteral("_.UNDO _END\r"));
}

// A family without undo groups still opens the link for the call, as every family does.
CadAnswer FamilyDrawing::CadUndoMark()
{
    const CadLinkScope link;
    return CadAnswer::NoOperation;
}

CadAnswer FamilyDrawing::CadUndoEnd()
{
    const CadLinkScope link;
    return CadAnswer::NoOperation;
}

} // namespace family
