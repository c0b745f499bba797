// ZoomCadCenter and ZoomCadWindow: the CAD's view moved to a point or zoomed to a rectangle, per route.
#include "cadlink/input/InputPorts.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/input/InputCommon.h"
#include "cadlink/input/InputTexts.h"
#include "cadlink/input/UstnInputQueue.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadUstnMacro.h"
#include "core/_Funkcje.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/LogCaught.h"

#include <cmath>

namespace hookplane::input {

using automation::Call;
using automation::Get;

namespace {

QString Fixed(double v, int decimals)
{
    return FloatToTextFixed(v, decimals);
}

// Gives the view as text for a key-in or macro. View 1 is used when the object model is not
// available or the query fails, so the caller can go on in either case.
QString UstnViewNumber()
{
    if (!UstnByAutomation())
        return QStringLiteral("1");
    try {
        const CadLinkScope link;
        return QString::number(UstnInputQueue().CurrentViewNumber());
    } catch (...) {
        LogCaught("UstnViewNumber");
        return QStringLiteral("1");
    }
}

// Without a prompt one key-in moves the view at once. With a prompt the text has to be shown
// first, so the steps run through the queue, or through a macro where automation is not available.
CadAnswer UstnCenter(double X, double Y, double Z, const QString& prompt)
{
    const QString view = UstnViewNumber();
    const QString tx = Fixed(X, 6), ty = Fixed(Y, 6), tz = Fixed(Z, 6);
    // The point travels inside the key-in, east value first: X 10, Y 20, Z 0 in view 1 gives PAN
    // VIEW 1 with xy=20,10,0, each number written with six decimals.
    if (prompt.isEmpty())
        return AnswerOf(hookplane::SendCadCommandEx(QStringLiteral("PAN VIEW ") + view + QStringLiteral(";xy=") + ty + QLatin1Char(',') + tx
                                                    + QLatin1Char(',') + tz, false));
    if (UstnByAutomation()) {
        try {
            const CadLinkScope link;
            hookplane::ActivateCadWindow();
            UstnInputQueue queue;
            queue.ShowPrompt(prompt);
            queue.SendCommand(QStringLiteral("PAN VIEW ") + view);
            // The pan command waits for a point, and this one answers it in the user's place. X
            // and Y change places as in the key-in.
            queue.SendDataPoint({Y, X, Z});
            return CadAnswer::Done;
        } catch (...) {
            LogCaught("UstnCenter");
            return CadAnswer::NotDone;
        }
    }
    // The macro receives only the two plane coordinates; tz is used in the key-in alone.
    return AnswerOf(StartUstnMacro(UstnZoomCenterMacro(prompt, view, ty, tx)));
}

// Values that come back through a by-reference argument sit behind a reference, so it is followed
// before the conversion.
double Number(const Variant& v)
{
    return v.deref().toDouble();
}

// Tries the object model first and falls back to a typed zoom command. An error in ZoomWindow is
// only logged, because the command below can still do the work.
CadAnswer AcadWindow(double X1, double Y1, double X2, double Y2)
{
    const CadLinkState& s = CadLink();
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    // GStarCAD goes straight to the typed command even when automation is switched on.
    if (s.settings.useaxauto && s.platform.CadName != QLatin1String("GStarCAD")) {
        try {
            Call(s.connection.CadApplication, QStringLiteral("ZoomWindow"), {MakeCadPoint(Y1, X1, 0), MakeCadPoint(Y2, X2, 0)});
            return CadAnswer::Done;
        } catch (...) {
            LogCaught("AcadWindow: ZoomWindow");
        }
    }
    // The underscores make the CAD take the English command and option names in any language
    // version. Corners are typed y first with four decimals and height 0; the blanks between them
    // act as Enter.
    const int result = hookplane::SendCadCommandEx(s.facts.CommandPrefix + QStringLiteral("_Zoom _w ") + Fixed(Y1, 4) + QLatin1Char(',') + Fixed(X1, 4)
                                                   + QStringLiteral(",0 ") + Fixed(Y2, 4) + QLatin1Char(',') + Fixed(X2, 4)
                                                   + QStringLiteral(",0 \r\r"), false);
    // Runs whether or not the command was sent, and the answer still comes from the send.
    StartDefaultCommandAfterwards(false);
    return AnswerOf(result);
}

// IntelliCAD: a window of the view's height and the screen's proportions around the point; 0 when a
// variable cannot be read or the screen's proportion is not a finite positive number.
CadAnswer IcadCenterByWindow(double X, double Y)
{
    const CadLinkState& s = CadLink();
    double h = 0, ratio = 0;
    try {
        const auto read = [&](const char* name) {
            return Call(s.connection.CadDocument, QStringLiteral("GetVariable"), {Variant(QLatin1String(name))});
        };
        const std::vector<Variant>& screen = read("SCREENSIZE").deref().toArray().items();
        read("VIEWCTR");
        h = Number(read("VIEWSIZE"));
        // Width and height are both needed for the proportion.
        if (screen.size() < 2)
            return CadAnswer::NotDone;
        ratio = Number(screen[0]) / Number(screen[1]);
    } catch (...) {
        LogCaught("IcadCenterByWindow: GetVariable");
        return CadAnswer::NotDone;
    }
    // A screen height of 0 makes the division infinite or not a number, and either would spoil the
    // corners computed below.
    if (!std::isfinite(ratio) || ratio <= 0 || !std::isfinite(h))
        return CadAnswer::NotDone;
    const double w = h * ratio;
    // X runs up the screen, so it takes half the height, and Y takes half the width. With a view
    // height of 100 on a 1600 by 800 screen the width is 200, and the point 1000, 2000 gives X
    // from 950 to 1050 and Y from 1900 to 2100. Answers other than done are folded into not done,
    // which lets AcadCenter try its next way.
    return AcadWindow(X - h / 2, Y - w / 2, X + h / 2, Y + w / 2) == CadAnswer::Done ? CadAnswer::Done : CadAnswer::NotDone;
}

// Goes through up to three ways, each tried only if the one before gave not done: the IntelliCAD
// window, ZoomCenter through the object model, and a typed zoom command.
CadAnswer AcadCenter(double X, double Y, double Z)
{
    const CadLinkState& s = CadLink();
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    CadAnswer result = CadAnswer::NotDone;
    if (s.settings.useaxauto && s.platform.CadType == cadIcad)
        result = IcadCenterByWindow(X, Y);
    if (s.settings.useaxauto && result == CadAnswer::NotDone) {
        try {
            // ZoomCenter wants a height as well as a point. Handing back the present VIEWSIZE
            // moves the view without changing its scale.
            const double h = Number(Call(s.connection.CadDocument, QStringLiteral("GetVariable"), {Variant(QStringLiteral("VIEWSIZE"))}));
            Call(s.connection.CadApplication, QStringLiteral("ZoomCenter"), {MakeCadPoint(Y, X, Z), Variant(h)});
            result = CadAnswer::Done;
        } catch (...) {
            LogCaught("AcadCenter");
        }
    }
    if (result != CadAnswer::NotDone)
        return result;
    const QString p = Fixed(Y, 6) + QLatin1Char(',') + Fixed(X, 6) + QLatin1Char(',') + Fixed(Z, 6);
    // nanoCAD gets a window whose two corners are the same point. The others get the centre
    // option, where the first return ends the point and the second accepts the height that the
    // command offers.
    const QString zoom = s.platform.CadVersion == cvNanoCad
                             ? QStringLiteral("_Zoom _w ") + p + QLatin1Char('\r') + p + QStringLiteral("\r\r")
                             : QStringLiteral("_Zoom _c ") + p + QStringLiteral("\r\r");
    return AnswerOf(hookplane::SendCadCommandEx(s.facts.CommandPrefix + zoom + s.facts.CommandPrefix, false));
}

// Has no centre call to use, so it converts the point to view coordinates and moves the view's
// left and top edges around it, leaving the size alone.
CadAnswer TurboCenter(double X, double Y, double Z)
{
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    const CadObject& view = CadLink().connection.CadActiveView;
    try {
        automation::Args a = {Variant(Y), Variant(X), Variant(Z), Variant::Ref(Variant(0.0)), Variant::Ref(Variant(0.0)),
                              Variant::Ref(Variant(0.0))};
        // Arguments 3 to 5 are references that the call fills; the edges below are computed from
        // the first two of them.
        Call(view, QStringLiteral("WorldToView"), a);
        const double width = Get(view, QStringLiteral("ViewWidth")).toDouble();
        const double height = Get(view, QStringLiteral("ViewHeight")).toDouble();
        // View coordinates grow upwards, so the top lies above the centre. A point at 50, 40 in a
        // view 20 wide and 10 high gives left 40 and top 45.
        automation::Put(view, QStringLiteral("ViewLeft"), Variant(Number(a[3]) - width / 2));
        automation::Put(view, QStringLiteral("ViewTop"), Variant(Number(a[4]) + height / 2));
        return CadAnswer::Done;
    } catch (...) {
        LogCaught("TurboCenter");
        return CadAnswer::NotDone;
    }
}

CadAnswer DesignCenter(double X, double Y, double Z)
{
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    const CadLinkState& s = CadLink();
    try {
        automation::Put(s.connection.CadDocument, QStringLiteral("SilentMode"), Variant(true));
        const Variant view = Get(s.connection.CadDocument, QStringLiteral("ActiveView"));
        automation::Args point = {Variant(Y), Variant(X)};
        // Some versions take command points with two coordinates only, and the flag in the facts
        // tells which; Z is added for the rest.
        if (!s.facts.DesignCad2DPoints)
            point.push_back(Variant(Z));
        // The Zoom call itself carries no coordinates, so the point has to be set before it.
        Call(Get(s.connection.CadDocument, QStringLiteral("CmdPoints")), QStringLiteral("SetCommandPoint"), point);
        Call(view, QStringLiteral("Zoom"), {Variant(int32_t(1))});
        automation::Put(s.connection.CadDocument, QStringLiteral("SilentMode"), Variant(false));
        return CadAnswer::Done;
    } catch (...) {
        LogCaught("DesignCenter");
        return CadAnswer::NotDone;
    }
}

// The view is moved in the plane only, so the caller's Z is not passed here.
CadAnswer CorelCenter(double X, double Y)
{
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    try {
        const Variant view = Get(Get(CadLink().connection.CadApplication, QStringLiteral("ActiveWindow")), QStringLiteral("ActiveView"));
        Call(view, QStringLiteral("SetViewPoint"), {Variant(Y), Variant(X)});
        return CadAnswer::Done;
    } catch (...) {
        LogCaught("CorelCenter");
        return CadAnswer::NotDone;
    }
}

} // namespace

} // namespace hookplane::input

namespace family {

using namespace hookplane::input;

CadAnswer ustn::Input::ZoomCadCenter(double X, double Y, double Z, const QString& prompt) { return UstnCenter(X, Y, Z, prompt); }

// The prompt is dropped on this route: the view moves without asking the user for anything.
CadAnswer acad::Input::ZoomCadCenter(double X, double Y, double Z, const QString&) { return AcadCenter(X, Y, Z); }

CadAnswer other::Input::ZoomCadCenter(double X, double Y, double Z, const QString&)
{
    switch (CadLink().platform.CadType) {
    case cadTurbo: return TurboCenter(X, Y, Z);
    case cadDesign: return DesignCenter(X, Y, Z);
    case cadCorel: return CorelCenter(X, Y);
    default: return CadAnswer::NoOperation;
    }
}

// One key-in holds the whole dialogue: the command, both corners with the east value first, and a
// reset that ends the command so that it does not wait for another window.
CadAnswer ustn::Input::ZoomCadWindow(double X1, double Y1, double X2, double Y2)
{
    return AnswerOf(hookplane::SendCadCommandEx(QStringLiteral("WINDOW AREA EXTENDED;xy=") + Fixed(Y1, 4) + QLatin1Char(',') + Fixed(X1, 4)
                                                + QStringLiteral(";xy=") + Fixed(Y2, 4) + QLatin1Char(',') + Fixed(X2, 4) + QStringLiteral(";reset"), false));
}

// R14 gets no operation here, while ZoomCadCenter has no such exception and serves it too.
CadAnswer acad::Input::ZoomCadWindow(double X1, double Y1, double X2, double Y2)
{
    if (CadLink().platform.CadType == cadAcadR14)
        return CadAnswer::NoOperation;
    return AcadWindow(X1, Y1, X2, Y2);
}

} // namespace family
