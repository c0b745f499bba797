// GetCadShape: a closed polygon clicked in the drawing (MicroStation's fence tool, an AutoLISP command
// with rubber-band lines, TurboCAD's picked graphic), per route.
#include "cadlink/input/AnswerFiles.h"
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

// Two vertices or fewer enclose no area and count as not done. The list is left as it is in that
// case, so a caller goes by the answer and not by whether points holds something.
CadAnswer Polygon(const std::vector<CadShapePoint>& points)
{
    return points.size() >= 3 ? CadAnswer::Done : CadAnswer::NotDone;
}

// Takes over X and Y and drops Z. Entries already in the list stay and count towards Polygon's
// three, so the answer describes this shape alone only when the list comes in empty.
void Append(std::vector<CadShapePoint>& points, const std::vector<AnswerPoint>& read)
{
    for (const AnswerPoint& p : read)
        points.push_back({p.X, p.Y});
}

// Plays the middleman between the user and the fence tool: each click is taken off the queue,
// noted, and handed on to the tool, until the tool reports a closed fence or the user resets.
CadAnswer UstnShapeByQueue(const QString& prompt, std::vector<CadShapePoint>& points)
{
    UstnInputQueue queue;
    try {
        // Place mode 1 makes the fence a free polygon. Priming ends with a reset, hence the tool
        // is started again below for the real clicks.
        queue.PrimeFenceTool(1);
        queue.SendCommand(QStringLiteral("PLACE FENCE ICON "));
        queue.SendCommand(QStringLiteral("NOECHO"), true);
        queue.ShowCommand(prompt);
        bool fence = false;
        for (;;) {
            const UstnInput input = queue.Next();
            // Next gives a data point or a reset, so this is the user's reset: the loop ends with
            // fence still false.
            if (!input.dataPoint)
                break;
            // The CAD's y becomes X and its x becomes Y: a click at x 7500000, y 5600000 is stored
            // as {5600000, 7500000}.
            points.push_back({input.point.y, input.point.x});
            // Next has taken the click off the queue, so it must be sent on, in the view it was
            // made in. Without this the tool would get no vertices and FenceDefined could not
            // report the user's fence.
            queue.SendDataPoint(input.point, input.view);
            if ((fence = queue.FenceDefined()))
                break;
        }
        // Clicks A, B, C and again A close the fence with four entries, and three remain after the
        // pop. A reset before closing empties the list, which Polygon turns into not done.
        if (fence)
            points.pop_back(); // the closing click repeats the first vertex
        else
            points.clear();
        // The clean-up runs after a closed fence and after a reset alike. ECHO undoes the NOECHO
        // sent before the loop, and the default command comes last so that the user is not left in
        // the fence tool.
        queue.SendCommand(QStringLiteral("PLACE FENCE ICON "));
        queue.SendReset();
        queue.SendCommand(QStringLiteral("ECHO"), true);
        queue.ClearFields();
        queue.StartDefaultCommand();
    } catch (...) {
        // The vertices gathered so far still go to Polygon, so an error in the clean-up commands
        // does not lose a finished shape.
        LogCaught("UstnShapeByQueue");
    }
    return Polygon(points);
}

// Works through two files: the wait is for doneFile, and pointFile is read only once that wait has
// succeeded. The removers clear both files and the base name on each way out.
CadAnswer UstnShapeByMacro(const QString& prompt, std::vector<CadShapePoint>& points)
{
    const QString base = UniqueTempFileName();
    const QString pointFile = base + QStringLiteral(".tmp"), doneFile = base + QStringLiteral("_.tmp");
    const FileRemover dropBase(base), dropPoints(pointFile), dropDone(doneFile);
    PauseBeforeMacro();
    // One variable carries both outcomes: a macro that did not start skips the wait, and a start
    // or a wait that gives zero or less ends in the same cancel.
    int waited = StartUstnMacro(UstnShapeMacro(pointFile, doneFile));
    if (waited > 0)
        waited = WaitForAnswer(doneFile, prompt, 20, "TimeLimitExceeded", "Przekroczony limit czasu.");
    if (waited <= 0) {
        CancelCadCommand();
        return CadAnswer::NotDone;
    }
    Append(points, ReadUstnShapeFile(TakeFile(pointFile)));
    return Polygon(points);
}

CadAnswer UstnShape(const QString& prompt, std::vector<CadShapePoint>& points)
{
    // As MicroStation shows a prompt: its line ends and quotes made blanks, in the macro and the wait window.
    const QString text = cadtext::UstnPrompt(prompt);
    // The scope is taken before the CAD is tested and lives until the chosen route has returned,
    // so the queue or macro work runs inside it.
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    hookplane::ActivateCadWindow();
    if (UstnByAutomation())
        return UstnShapeByQueue(text, points);
    return UstnShapeByMacro(text, points);
}

// Runs in two steps: a LISP program that holds the definitions and the answer file's name is
// loaded first, then the command VT_GET_SHAPE is sent, which needs those definitions.
CadAnswer AcadShape(const QString& prompt, std::vector<CadShapePoint>& points)
{
    const CadLinkState& s = CadLink();
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    hookplane::ActivateCadWindow();
    hookplane::SendCadCommandEx(QString(), true);
    const QString answer = UniqueTempFileName();
    const FileRemover drop(answer);
    QString program = LispInputProgram(prompt, answer, LispShapeDefinitions());
    program.chop(1); // the last line goes without its line end
    if (RunLisp(program) != 1)
        return CadAnswer::NotDone;
    if (hookplane::SendCadCommandEx(s.facts.CommandPrefix + QStringLiteral("VT_GET_SHAPE\r"), false) != 1)
        return CadAnswer::NotDone;
    // The result of the wait is not used; the file decides. An answer of "nil" reads as an empty
    // list and so becomes not done.
    WaitForAnswer(answer, prompt, 15, "WaitForClickPoint", "Czekam na kliknięcie punktu.");
    Append(points, ReadLispShapeFile(TakeFile(answer)));
    return Polygon(points);
}

// The user picks an existing graphic instead of clicking corners, and its vertices are converted
// one by one from view to world coordinates.
CadAnswer TurboShape(std::vector<CadShapePoint>& points)
{
    const OtherCadScope scope;
    if (!scope.reached())
        return CadAnswer::NotDone;
    const CadLinkState& s = CadLink();
    try {
        const Variant graphic = Call(s.connection.CadDocument, QStringLiteral("PickInteractive"),
                                     {Variant(int32_t(2)), Variant(false), Variant(false), Variant(false), Variant(false),
                                      Variant(false), Variant(false)});
        const Variant vertices = Get(graphic, QStringLiteral("Vertices"));
        const int32_t count = Get(vertices, QStringLiteral("Count")).toInt32();
        // Item counts from 0 here, so the last vertex is count - 1.
        for (int32_t i = 0; i < count; ++i) {
            const Variant v = Call(vertices, QStringLiteral("Item"), {Variant(i)});
            // The first three arguments are the view coordinates, with z as 0. The last three are
            // references that ViewToWorld fills with the world x, y and z.
            automation::Args a = {Get(v, QStringLiteral("X")), Get(v, QStringLiteral("Y")), Variant(0.0),
                                  Variant::Ref(Variant(0.0)), Variant::Ref(Variant(0.0)), Variant::Ref(Variant(0.0))};
            Call(s.connection.CadActiveView, QStringLiteral("ViewToWorld"), a);
            // a[4] is the world y and a[3] the world x, swapped as in the other routes.
            points.push_back({a[4].deref().toDouble(), a[3].deref().toDouble()});
        }
        return CadAnswer::Done;
    } catch (...) {
        LogCaught("TurboShape");
        // An error halfway through the vertices must not leave part of an outline in the list.
        points.clear();
        return CadAnswer::NotDone;
    }
}

} // namespace

} // namespace hookplane::input

namespace family {

using namespace hookplane::input;

CadAnswer ustn::Input::GetCadShape(const QString& prompt, std::vector<CadShapePoint>& points)
{
    return UstnShape(prompt, points);
}

CadAnswer acad::Input::GetCadShape(const QString& prompt, std::vector<CadShapePoint>& points)
{
    if (CadLink().platform.CadType == cadAcadR14)
        return CadAnswer::NoOperation;
    return AcadShape(prompt, points);
}

// The prompt has no name because PickInteractive is given no text to show.
CadAnswer other::Input::GetCadShape(const QString&, std::vector<CadShapePoint>& points)
{
    if (CadLink().platform.CadType == cadTurbo)
        return TurboShape(points);
    return CadAnswer::NoOperation;
}

} // namespace family
