// GetCadRect: two opposite corners clicked in the drawing, per route.
#include "cadlink/input/AnswerFiles.h"
#include "cadlink/input/PickWrite.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/input/InputPorts.h"
#include "cadlink/input/InputCommon.h"
#include "cadlink/input/InputTexts.h"
#include "cadlink/input/UstnInputQueue.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadLisp.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/texts/CadTexts.h"
#include "core/MyUtls.h"
#include "core/MessageText.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/LogCaught.h"

namespace hookplane::input {

using automation::Call;
using automation::Get;

namespace {

// Used by the two routes that wait for an answer file, the macro and AutoLISP.
constexpr const char* kWaitKey = "WaitForClickRect";
constexpr const char* kWaitText = "Czekam na kliknięcie dwóch narożników prostokąta.";

// Bundles the caller's four variables by reference, so a route writes straight into them. Being
// const does not prevent that, since the references are fixed and not the numbers. It must not
// outlive those variables.
struct Corners {
    double& X1;
    double& Y1;
    double& X2;
    double& Y2;
    // The corners keep the click order and are not sorted: clicks at (10, 5) and then (2, 8) give
    // X1 = 10 and X2 = 2. A caller that needs minimum and maximum has to compare them.
    CadAnswer Set(const AnswerPoint& first, const AnswerPoint& second) const
    {
        X1 = first.X, Y1 = first.Y, X2 = second.X, Y2 = second.Y;
        return CadAnswer::Done;
    }
};

// Shared by the AutoCAD automation and DesignCAD routes, which ask for the second corner in the
// same words.
QString SecondCornerText()
{
    return TranslateMsg(QStringLiteral("Click2Corner"), QStringLiteral("Określ przeciwległy narożnik:"));
}

// The fence tool fed two throw-away points, as the macro does, then the two corners from the queue.
CadAnswer UstnRectByQueue(const QString& prompt, const Corners& out)
{
    UstnInputQueue queue;
    CadAnswer result = CadAnswer::NotDone;
    try {
        queue.PrimeFenceTool(0);
        // Paired with the ECHO command after the corners; a new way out of this block has to pass
        // that one too.
        queue.SendCommand(QStringLiteral("NOECHO"), true);
        queue.SendCommand(QStringLiteral("PLACE FENCE ICON "));
        queue.ShowCommand(prompt);
        const UstnInput first = queue.Next();
        // A reset at either corner skips the rest of the input but still runs the closing commands
        // below, with the result left at NotDone.
        if (!first.reset) {
            // The first corner reaches the caller before the second is asked for, so X1 and Y1 may
            // have changed even when the answer is NotDone.
            out.X1 = first.point.y, out.Y1 = first.point.x;
            // The queue has taken the click, so it is passed back, with its view, to give the
            // fence tool its first corner while the user aims at the second.
            queue.SendDataPoint(first.point, first.view);
            const UstnInput second = queue.Next();
            if (!second.reset) {
                out.X2 = second.point.y, out.Y2 = second.point.x;
                result = CadAnswer::Done;
            }
        }
        // The second corner is not sent to the tool. The tool is started afresh and reset instead,
        // then echo, the message fields and the default command are restored.
        queue.SendCommand(QStringLiteral("PLACE FENCE ICON "));
        queue.SendReset();
        queue.SendCommand(QStringLiteral("ECHO"), true);
        queue.ClearFields();
        queue.StartDefaultCommand();
    } catch (...) {
        // If one of the closing commands fails after both corners were read, the result is already
        // Done and is returned as such.
        LogCaught("UstnRectByQueue");
    }
    return result;
}

CadAnswer UstnRectByMacro(const QString& prompt, const Corners& out)
{
    const QString temp = UniqueTempFileName();
    // The macro gets two names built from one temp name: T.tmp for the corners and T_.tmp for the
    // marker that the wait below watches.
    const QString resultFile = temp + QStringLiteral(".tmp"), marker = temp + QStringLiteral("_.tmp");
    const FileRemover dropTemp(temp), dropResult(resultFile), dropMarker(marker);
    PauseBeforeMacro();
    int waited = StartUstnMacro(UstnRectMacro(prompt, resultFile, marker));
    if (waited > 0)
        waited = WaitForAnswer(marker, prompt, 20, kWaitKey, kWaitText);
    // Covers both a macro that did not start and a wait without an answer; the CAD command is
    // cancelled before giving up.
    if (waited <= 0) {
        CancelCadCommand();
        return CadAnswer::NotDone;
    }
    AnswerPoint first, second;
    // The caller's variables are set after both corners have been read from the file, so a partial
    // result changes none of them.
    return ReadUstnRectFile(TakeFile(resultFile), first, second) ? out.Set(first, second) : CadAnswer::NotDone;
}

CadAnswer UstnRect(const QString& prompt, const Corners& out)
{
    // As MicroStation shows a prompt: its line ends and quotes made blanks, in the macro and the wait window.
    const QString text = cadtext::UstnPrompt(prompt);
    const CadLinkState& s = CadLink();
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    hookplane::ActivateCadWindow();
    // The version bound is kUstnConnectVersion, not the one the element pick uses, so the two
    // inputs may take different routes in the same CAD. An older version or automation switched
    // off leads to the macro.
    if (s.settings.useaxauto && s.platform.CadVersionNumber >= kUstnConnectVersion)
        return UstnRectByQueue(text, out);
    return UstnRectByMacro(text, out);
}

CadAnswer AcadRectByLisp(const QString& prompt, const Corners& out)
{
    // RectPickLispSent is the rectangle program's own flag in the pick state, kept apart from the
    // point's because the two programs are defined separately.
    const std::optional<QByteArray> answer =
        LispPickAnswer(prompt, &CadPickState::RectPickLispSent, LispRectDefinitions, "VT_GET_RECT", kWaitKey, kWaitText);
    AnswerPoint first, second;
    return answer && ReadLispRectFile(*answer, first, second) ? out.Set(first, second) : CadAnswer::NotDone;
}

CadAnswer AcadRectByUtility(const QString& prompt, const Corners& out)
{
    const CadObject utility = Get(Get(CadLink().connection.CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("Utility"));
    // The blank keeps what the CAD writes next apart from the prompt; the second corner's text
    // gets one for the same reason.
    Call(utility, QStringLiteral("Prompt"), {Variant(prompt + QLatin1Char(' '))});
    Variant first;
    try {
        first = Call(utility, QStringLiteral("GetPoint"));
    } catch (...) {
        LogCaught("AcadRectByUtility: GetPoint");
        return CadAnswer::NotDone; // escape
    }
    // The first point goes in as the CAD returned it, as the base for the opposite corner. An
    // escape here raises an exception that AcadRect catches, logs and answers with NotDone.
    const Variant second = Call(utility, QStringLiteral("GetCorner"), {first, Variant(SecondCornerText() + QLatin1Char(' '))});
    // One z serves both reads because the heights are not used; the corners are passed on with
    // height 0.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, z = 0;
    ReadCadPoint(first, x1, y1, z);
    ReadCadPoint(second, x2, y2, z);
    return out.Set({y1, x1, 0}, {y2, x2, 0});
}

CadAnswer AcadRect(const QString& prompt, const Corners& out)
{
    const CadLinkState& s = CadLink();
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    hookplane::AcquireCadObjects();
    hookplane::ActivateCadWindow();
    if (s.platform.CadType == cadAcad && s.settings.useaxauto) {
        try {
            return AcadRectByUtility(prompt, out);
        } catch (...) {
            // A failure of the automation ends the input here and does not lead on to AutoLISP,
            // which serves the other types and automation switched off.
            LogCaught("AcadRect");
            return CadAnswer::NotDone;
        }
    }
    return AcadRectByLisp(prompt, out);
}


CadAnswer TurboRect(const Corners& out)
{
    const OtherCadScope scope;
    if (!scope.reached())
        return CadAnswer::NotDone;
    try {
        // Two points are asked for, 0 and 2, and they come back as entries 0 and 1 of the vector.
        const std::vector<AnswerPoint> corner = TurboPickInteractive(1, {0, 2}, false);
        return out.Set(corner[0], corner[1]);
    } catch (...) {
        LogCaught("TurboRect");
        return CadAnswer::NotDone;
    }
}

CadAnswer DesignRect(const QString& prompt, const Corners& out)
{
    const OtherCadScope scope;
    if (!scope.reached())
        return CadAnswer::NotDone;
    const CadLinkState& s = CadLink();
    try {
        const Variant points = Get(s.connection.CadDocument, QStringLiteral("CmdPoints"));
        // One click for either corner: the caller's prompt and the corner's text are joined by a
        // blank, and false means that no point was given. x and y change places, so references of
        // 500 and 200 give p.X = 200 and p.Y = 500.
        auto click = [&](const QString& text, AnswerPoint& p) {
            Call(points, QStringLiteral("Prompt"), {Variant(prompt + QLatin1Char(' ') + text)});
            automation::Args a = {Variant::Ref(Variant(0.0)), Variant::Ref(Variant(0.0))};
            // The third argument has to match what this DesignCAD expects, even though the height
            // it receives is dropped.
            if (!s.facts.DesignCad2DPoints)
                a.push_back(Variant::Ref(Variant(0.0)));
            if (!Call(points, QStringLiteral("GetUserPoint"), a).toBool())
                return false;
            p = {a[1].deref().toDouble(), a[0].deref().toDouble(), 0};
            return true;
        };
        AnswerPoint first, second;
        if (!click(TranslateMsg(QStringLiteral("Click1Corner"), QStringLiteral("Określ narożnik prostokąta:")), first))
            return CadAnswer::NotDone;
        // X1 and Y1 are filled before the second click, so they keep the first corner if the
        // second is cancelled.
        out.X1 = first.X, out.Y1 = first.Y;
        if (!click(SecondCornerText(), second))
            return CadAnswer::NotDone;
        return out.Set(first, second);
    } catch (...) {
        LogCaught("DesignRect");
        return CadAnswer::NotDone;
    }
}

CadAnswer CorelRect(const Corners& out)
{
    const OtherCadScope scope;
    if (!scope.reached())
        return CadAnswer::NotDone;
    try {
        // The first four references receive x and y of one corner, then of the other; the fifth is
        // not read. Values 1, 2, 3, 4 come out as X1 = 2, Y1 = 1, X2 = 4, Y2 = 3.
        automation::Args a = {Variant::Ref(Variant(0.0)), Variant::Ref(Variant(0.0)), Variant::Ref(Variant(0.0)),
                              Variant::Ref(Variant(0.0)), Variant::Ref(Variant(int32_t(0))), Variant(int32_t(10)),
                              Variant(true), Variant(int32_t(2))};
        // True when the user cancelled.
        if (Call(CadLink().connection.CadDocument, QStringLiteral("GetUserArea"), a).toBool())
            return CadAnswer::NotDone;
        return out.Set({a[1].deref().toDouble(), a[0].deref().toDouble(), 0}, {a[3].deref().toDouble(), a[2].deref().toDouble(), 0});
    } catch (...) {
        LogCaught("CorelRect: GetUserArea");
        return CadAnswer::NotDone;
    }
}

} // namespace

} // namespace hookplane::input

namespace family {

using namespace hookplane::input;

CadAnswer ustn::Input::GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2)
{
    // The braces bind the references in the order in which Corners declares them, so reordering
    // its members would silently swap the caller's coordinates here and in the other families.
    return UstnRect(prompt, {X1, Y1, X2, Y2});
}

CadAnswer acad::Input::GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2)
{
    return AcadRect(prompt, {X1, Y1, X2, Y2});
}

CadAnswer other::Input::GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2)
{
    const Corners out{X1, Y1, X2, Y2};
    // TurboCAD and CorelDRAW get no prompt from this code. A type without a rectangle route
    // answers NoOperation, which a caller can tell from a cancelled input.
    switch (CadLink().platform.CadType) {
    case cadTurbo: return TurboRect(out);
    case cadDesign: return DesignRect(prompt, out);
    case cadCorel: return CorelRect(out);
    default: return CadAnswer::NoOperation;
    }
}

} // namespace family
