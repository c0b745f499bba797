// GetCadPoint: one click in the drawing, per route.
#include "cadlink/input/AnswerFiles.h"
#include "cadlink/input/PickWrite.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/input/InputPorts.h"
#include "cadlink/input/InputCommon.h"
#include "cadlink/input/InputTexts.h"
#include "cadlink/input/UstnInputQueue.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadLisp.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/texts/CadTexts.h"
#include "core/MyUtls.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/LogCaught.h"

namespace hookplane::input {

using automation::Call;
using automation::Get;

namespace {

// The macro and AutoLISP routes pass this key and text to their waits; the automation routes do
// not use them.
constexpr const char* kWaitKey = "WaitForClickPoint";
constexpr const char* kWaitText = "Czekam na kliknięcie punktu.";

// Lets a route that has its point end in one return. The point must already be northing first,
// since X is copied from p.X without any swap.
CadAnswer Answer(const AnswerPoint& p, double& X, double& Y, double& Z)
{
    X = p.X, Y = p.Y, Z = p.Z;
    return CadAnswer::Done;
}

// MicroStation V8 with automation: one data point through the input queue; raises to fall back.
CadAnswer UstnPointByQueue(const QString& prompt, double& X, double& Y, double& Z)
{
    UstnInputQueue queue;
    queue.ShowCommand(QString());
    queue.ShowPrompt(prompt);
    const UstnInput input = queue.Next();
    // The prompt is taken down before the input is looked at, so a reset and a point both leave
    // the field empty.
    queue.ShowPrompt(QString());
    if (input.reset)
        return CadAnswer::NotDone;
    // MicroStation gives the easting as x: a click at x 500, y 200 comes out as X 200 and Y 500.
    return Answer({input.point.y, input.point.x, input.point.z}, X, Y, Z);
}

CadAnswer UstnPointByMacro(const QString& prompt, double& X, double& Y, double& Z)
{
    const QString pointFile = UniqueTempFileName();
    // Two files carry the answer: the state file, named like the point file with "_" added, tells
    // how the click ended, and the point file holds the coordinates.
    const QString stateFile = pointFile + QLatin1Char('_');
    const FileRemover dropPoint(pointFile), dropState(stateFile);
    // Whatever already lies under the point file's name is removed before the macro starts, so it
    // cannot be read as this click's answer.
    RemoveFile(pointFile);
    PauseBeforeMacro();
    int waited = StartUstnMacro(UstnPointMacro(prompt, stateFile, pointFile));
    if (waited > 0)
        waited = WaitForAnswer(stateFile, prompt, 15, kWaitKey, kWaitText);
    // Here the state file gave no answer, so the CAD command is cancelled before returning.
    // AnswerOf turns the wait's number into the answer for the caller.
    if (waited <= 0) {
        CancelCadCommand();
        return AnswerOf(waited);
    }
    bool stateThere = false;
    // An empty state file gives an empty text through value(0). That matches neither "break" nor
    // "ok" and ends as NotDone.
    const QString state = AnswerLines(TakeFile(stateFile, &stateThere)).value(0).trimmed();
    if (stateThere && state == QLatin1String("break"))
        return CadAnswer::NotDone; // the macro started the default command itself
    AnswerPoint p;
    // The point file is read after the state has proved to be "ok". A different state or an
    // unreadable point gives NotDone, and the command is cancelled in either case.
    const CadAnswer result =
        state == QLatin1String("ok") && ReadUstnPointFile(TakeFile(pointFile), p) ? Answer(p, X, Y, Z) : CadAnswer::NotDone;
    CancelCadCommand();
    return result;
}

CadAnswer UstnClick(const QString& prompt, double& X, double& Y, double& Z)
{
    // As MicroStation shows a prompt: its line ends and quotes made blanks, in the macro and the wait window.
    const QString text = cadtext::UstnPrompt(prompt);
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    hookplane::ActivateCadWindow();
    hookplane::SendCadCommandEx(QStringLiteral("nocommand"), false);
    // An exception in the queue route leads on to the macro below. A reset by the user is a normal
    // return, so it ends the click and does not ask a second time.
    if (UstnByAutomation()) {
        try {
            return UstnPointByQueue(text, X, Y, Z);
        } catch (...) {
            LogCaught("UstnClick");
        }
    }
    return UstnPointByMacro(text, X, Y, Z);
}

CadAnswer AcadPointByLisp(const QString& prompt, double& X, double& Y, double& Z)
{
    // The member pointer names the pick state's flag for the point program; the rectangle route
    // passes its own flag. No answer at all and an answer that cannot be read both become NotDone.
    const std::optional<QByteArray> answer =
        LispPickAnswer(prompt, &CadPickState::LispPointDefined, LispPointDefinitions, "VT_GET_POINT2", kWaitKey, kWaitText);
    AnswerPoint p;
    if (!answer || !ReadLispPointFile(*answer, p))
        return CadAnswer::NotDone;
    return Answer(p, X, Y, Z);
}

CadAnswer AcadPointByUtility(QString prompt, double& X, double& Y, double& Z)
{
    const CadObject utility = Get(Get(CadLink().connection.CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("Utility"));
    // A prompt without a closing carriage return gets a blank and one: "Point" becomes "Point \r".
    // One that already ends in "\r" is sent as it is.
    if (!prompt.endsWith(QLatin1Char('\r')))
        prompt += QStringLiteral(" \r");
    // The prompt is written by a call of its own because GetPoint is called below without
    // arguments.
    Call(utility, QStringLiteral("Prompt"), {Variant(prompt)});
    Variant point;
    try {
        point = Call(utility, QStringLiteral("GetPoint"));
    } catch (...) {
        LogCaught("AcadPointByUtility: GetPoint");
        return CadAnswer::NotDone; // the user cancelled
    }
    double x = 0, y = 0, z = 0;
    ReadCadPoint(point, x, y, z);
    return Answer({y, x, z}, X, Y, Z);
}

CadAnswer AcadPoint(const QString& prompt, double& X, double& Y, double& Z)
{
    const CadLinkState& s = CadLink();
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    hookplane::AcquireCadObjects();
    hookplane::ActivateCadWindow();
    // Being in this family is not enough for the automation route: the type must be cadAcad
    // itself. Other types go to AutoLISP even with automation on.
    if (s.platform.CadType == cadAcad && s.settings.useaxauto) {
        try {
            return AcadPointByUtility(prompt, X, Y, Z);
        } catch (...) {
            // A failure of AutoCAD's automation ends the click here; AutoLISP is not tried after
            // it, unlike the macro after MicroStation's queue.
            LogCaught("AcadPoint");
            return CadAnswer::NotDone;
        }
    }
    return AcadPointByLisp(prompt, X, Y, Z);
}


CadAnswer TurboPoint(double& X, double& Y, double& Z)
{
    const OtherCadScope scope;
    if (!scope.reached())
        return CadAnswer::NotDone;
    try {
        return Answer(TurboPickInteractive(0, {0}, true)[0], X, Y, Z);
    } catch (...) {
        LogCaught("TurboPoint");
        return CadAnswer::NotDone;
    }
}

CadAnswer DesignPoint(const QString& prompt, double& X, double& Y, double& Z)
{
    const OtherCadScope scope;
    if (!scope.reached())
        return CadAnswer::NotDone;
    const CadLinkState& s = CadLink();
    try {
        const Variant points = Get(s.connection.CadDocument, QStringLiteral("CmdPoints"));
        Call(points, QStringLiteral("Prompt"), {Variant(prompt)});
        // GetUserPoint writes x, y and, where it is passed, z into these references. With
        // DesignCad2DPoints set the call must have two arguments, and the height is then returned
        // as 0.
        automation::Args a = {Variant::Ref(Variant(0.0)), Variant::Ref(Variant(0.0))};
        if (!s.facts.DesignCad2DPoints)
            a.push_back(Variant::Ref(Variant(0.0)));
        if (!Call(points, QStringLiteral("GetUserPoint"), a).toBool())
            return CadAnswer::NotDone;
        return Answer({a[1].deref().toDouble(), a[0].deref().toDouble(), a.size() > 2 ? a[2].deref().toDouble() : 0.0}, X, Y, Z);
    } catch (...) {
        LogCaught("DesignPoint");
        return CadAnswer::NotDone;
    }
}

CadAnswer CorelPoint(double& X, double& Y, double& Z)
{
    const OtherCadScope scope;
    if (!scope.reached())
        return CadAnswer::NotDone;
    const CadLinkState& s = CadLink();
    try {
        // The first two references receive x and y; the third is passed for the call and not read
        // afterwards.
        automation::Args a = {Variant::Ref(Variant(0.0)), Variant::Ref(Variant(0.0)), Variant::Ref(Variant(int32_t(0))),
                              Variant(int32_t(10)), Variant(false), Variant(int32_t(2))};
        // The document's click answers true when the user cancelled.
        if (Call(s.connection.CadDocument, QStringLiteral("GetUserClick"), a).toBool())
            return CadAnswer::NotDone;
        return Answer({a[1].deref().toDouble(), a[0].deref().toDouble(), 0}, X, Y, Z);
    } catch (...) {
        // Only an exception gets this far, since a click and a cancel have both returned. The
        // application's CorelScript object is then asked for the click.
        LogCaught("CorelPoint: GetUserClick");
    }
    try {
        automation::Args a = {Variant::Ref(Variant(int32_t(0))), Variant::Ref(Variant(int32_t(0))), Variant(int32_t(10000)),
                              Variant(false)};
        // Here true means that a point was clicked, the reverse of the document's GetUserClick
        // above.
        const bool clicked = Call(Get(s.connection.CadApplication, QStringLiteral("CorelScript")), QStringLiteral("GetUserClick"), a).toBool();
        const Variant page = Get(s.connection.CadDocument, QStringLiteral("ActivePage"));
        const double cx = a[0].deref().toDouble(), cy = a[1].deref().toDouble();
        // The script's numbers are divided by 250000 and added to half the page size. With a page
        // height of 10 and cy of 500000, X is 5 + 2 = 7; cx and the width give Y in the same way.
        X = Get(page, QStringLiteral("SizeHeight")).toDouble() / 2 + cy / 250000;
        Y = Get(page, QStringLiteral("SizeWidth")).toDouble() / 2 + cx / 250000;
        Z = 0;
        // The coordinates are written in both cases, so the answer alone tells a click from a
        // cancel.
        return clicked ? CadAnswer::Done : CadAnswer::NotDone;
    } catch (...) {
        LogCaught("CorelPoint");
        return CadAnswer::NotDone;
    }
}

} // namespace

} // namespace hookplane::input

namespace family {

using namespace hookplane::input;

CadAnswer ustn::Input::GetCadPoint(const QString& prompt, double& X, double& Y, double& Z)
{
    return UstnClick(prompt, X, Y, Z);
}

CadAnswer acad::Input::GetCadPoint(const QString& prompt, double& X, double& Y, double& Z)
{
    return AcadPoint(prompt, X, Y, Z);
}

CadAnswer other::Input::GetCadPoint(const QString& prompt, double& X, double& Y, double& Z)
{
    // NoOperation means that the CAD type has no point input here, while NotDone comes from a
    // route that was tried and gave no point.
    switch (CadLink().platform.CadType) {
    case cadTurbo: return TurboPoint(X, Y, Z);
    case cadDesign: return DesignPoint(prompt, X, Y, Z);
    case cadCorel: return CorelPoint(X, Y, Z);
    default: return CadAnswer::NoOperation;
    }
}

} // namespace family
