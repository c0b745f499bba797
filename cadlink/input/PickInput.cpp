// PickCadElement: one element pointed at in the drawing, its identity text and the clicked point, per family and route.
#include "cadlink/input/AnswerFiles.h"
#include "cadlink/input/PickWrite.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/input/PickInput.h"
#include "cadlink/input/InputCommon.h"
#include "cadlink/input/InputTexts.h"
#include "cadlink/input/UstnInputQueue.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadLisp.h"
#include "cadlink/drawing/Lines.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/texts/CadTexts.h"
#include "core/MyUtls.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/LogCaught.h"

#include <QFileInfo>

namespace hookplane::input {

using automation::Call;
using automation::Get;

namespace {

// One click is written to the caller's X and Y and to the pick state together, so the two agree;
// the height goes to the state alone. The point must arrive northing first: a click at easting 500
// and northing 200 is passed as {200, 500, z}.
void KeepPoint(const AnswerPoint& p, double& X, double& Y)
{
    CadPickState& kept = WritablePickState();
    kept.LastPickX = X = p.X;
    kept.LastPickY = Y = p.Y;
    kept.LastPickZ = p.Z;
}

// The selection tool (MicroStation's default command) locates the element under the data point.
QString UstnPickByQueue(const QString& prompt, double& X, double& Y)
{
    CadPickState& kept = WritablePickState();
    UstnInputQueue queue;
    QString id;
    try {
        const Variant model = Get(queue.application(), QStringLiteral("ActiveModelReference"));
        // An old selection would otherwise be mixed with the new one: the code below takes the
        // first selected element as the one just clicked.
        Call(model, QStringLiteral("UnselectAllElements"));
        // A reset or a located element ends the loop. A click that selects nothing, or an input
        // that is no data point, goes round again, which restarts the default command and shows
        // the prompt anew.
        for (;;) {
            queue.StartDefaultCommand();
            SleepMs(100);
            queue.ShowCommand(QString());
            queue.ShowStatus(QString());
            queue.ShowPrompt(prompt);
            const UstnInput input = queue.Next();
            if (input.reset)
                break;
            if (!input.dataPoint)
                continue;
            // MicroStation's y is the northing, so it goes first. The point is kept before the
            // element is looked for, so after several misses X and Y hold the latest click.
            KeepPoint({input.point.y, input.point.x, input.point.z}, X, Y);
            // The queue has taken the click, so it is handed on to the selection tool; that is
            // what fills the selection read next.
            queue.SendLastInput();
            const Variant selected = Call(model, QStringLiteral("GetSelectedElements"));
            if (!Call(selected, QStringLiteral("MoveNext")).toBool())
                continue;
            const Variant element = Get(selected, QStringLiteral("Current"));
            // The pick borrows the selection just to find the element, so the element is released
            // again once it is in hand.
            Call(model, QStringLiteral("UnselectElement"), {element});
            id = QString::number(Get(element, QStringLiteral("ID")).toInt64());
            kept.LastPickElementId = id;
            const Variant owner = Get(element, QStringLiteral("ModelReference"));
            // The model is kept for an element of a model other than the active one. For the
            // active model the text stays empty, as Pick cleared it.
            if (!id.isEmpty() && !Get(owner, QStringLiteral("IsActive")).toBool())
                kept.LastPickModelRef = Get(owner, QStringLiteral("MdlModelRefP")).toString();
            break;
        }
        queue.ClearFields();
        queue.StartDefaultCommand();
    } catch (...) {
        // A failure after the id was read, such as in the owner's model, is logged and the id is
        // still returned; an earlier one gives an empty id.
        LogCaught("UstnPickByQueue");
    }
    return id;
}

QString UstnPickByMacro(const QString& prompt, double& X, double& Y)
{
    CadPickState& kept = WritablePickState();
    const QString temp = UniqueTempFileName();
    // With a temp name T the macro gets T.tmp for the result and T_.tmp for the marker. The wait
    // below is on the marker, and the result file is read after it.
    const QString resultFile = temp + QStringLiteral(".tmp"), marker = temp + QStringLiteral("_.tmp");
    const FileRemover dropTemp(temp), dropResult(resultFile), dropMarker(marker);
    PauseBeforeMacro();
    int waited = StartUstnMacro(UstnPickMacro(prompt, resultFile, marker));
    if (waited > 0)
        waited = WaitForAnswer(marker, prompt, 20, QStringLiteral("Wskaż element, lub kliknij przerwij aby zakończyć."));
    UstnPick pick;
    // A macro that did not start, a wait that ended without an answer and a result that cannot be
    // read all end here, before the pick state is touched, so the id stays empty.
    if (waited <= 0 || !ReadUstnPickFile(TakeFile(resultFile), pick))
        return {};
    kept.LastPickFilePos = pick.filePos;
    kept.LastPickModelRef = pick.modelRef;
    KeepPoint(pick.point, X, Y);
    // Without automation the identity is the file position.
    const QString id = QString::number(pick.filePos);
    kept.LastPickElementId = id;
    return id;
}

QString UstnPickElement(const QString& prompt, double& X, double& Y)
{
    // As MicroStation shows a prompt: its line ends and quotes made blanks, in the macro and the wait window.
    const QString text = cadtext::UstnPrompt(prompt);
    const CadLinkState& s = CadLink();
    hookplane::ActivateCadWindow();
    // The queue needs both automation and a new enough version. The choice is made once: a failure
    // in the queue route gives an empty id and does not start the macro.
    if (s.settings.useaxauto && s.platform.CadVersionNumber >= kUstnV8Release)
        return UstnPickByQueue(text, X, Y);
    return UstnPickByMacro(text, X, Y);
}

QString AcadPickByLisp(const QString& prompt, double& X, double& Y)
{
    CadPickState& kept = WritablePickState();
    const CadLinkState& s = CadLink();
    const QString answer = UniqueTempFileName();
    const FileRemover drop(answer);
    // The definitions go to the CAD with the first pick, while the prompt and answer file go with
    // each one because they change. The flag is set after RunLisp has answered 1, so a failed send
    // is repeated at the next pick.
    const bool define = !kept.ElemPickLispSent;
    if (RunLisp(LispInputProgram(prompt, answer, define ? LispPickDefinitions() : QStringList())) != 1)
        return {};
    if (define)
        kept.ElemPickLispSent = true;
    if (hookplane::SendCadCommandEx(QStringLiteral("VT_GET_ELEM\r"), false) != 1)
        return {};
    if (s.settings.useaxauto) {
        // A pick made within the pause has written its answer already; only an empty answer with the
        // command no longer running ends the pick.
        SleepMs(500);
        // Starting from false makes a failed read of CMDACTIVE count as a command still running,
        // so the pick goes on to the normal wait.
        bool idle = false;
        IgnoringFailure("AcadPickByLisp: GetVariable", [&] { idle = Call(s.connection.CadDocument, QStringLiteral("GetVariable"), {Variant(QStringLiteral("CMDACTIVE"))}).toInt32() == 0; });
        // The size is also 0 when the file does not exist, so an idle CAD without an answer file
        // ends the pick too.
        if (idle && QFileInfo(answer).size() == 0)
            return {};
    }
    const int waited = WaitForAnswer(answer, prompt, 15, QStringLiteral("Czekam na kliknięcie elementu."));
    QString handle;
    AnswerPoint p;
    if (waited <= 0 || !ReadLispPickFile(TakeFile(answer), handle, p))
        return {};
    KeepPoint(p, X, Y);
    return handle;
}

QString AcadPickByUtility(const QString& prompt, double& X, double& Y)
{
    // GetEntity fills the first two arguments by reference: the entity, then the picked point.
    // Both must be read through deref() after the call.
    automation::Args a = {Variant::Ref(Variant()), Variant::Ref(Variant()), Variant(prompt)};
    try {
        Call(CadLink().connection.CadUtility, QStringLiteral("GetEntity"), a);
    } catch (...) {
        LogCaught("AcadPickByUtility: GetEntity");
        return {}; // the user cancelled
    }
    const QString handle = Get(a[0].deref(), QStringLiteral("Handle")).toString();
    double x = 0, y = 0, z = 0;
    ReadCadPoint(a[1].deref(), x, y, z);
    KeepPoint({y, x, z}, X, Y);
    return handle;
}

QString AcadPick(const QString& prompt, double& X, double& Y)
{
    CadPickState& kept = WritablePickState();
    const CadLinkState& s = CadLink();
    if (hookplane::StartDefaultCommand(false) != 1)
        return {};
    hookplane::ActivateCadWindow();
    // Any one of these conditions sends the pick through AutoLISP. With automation on, cvZwCad2019
    // still takes that route, and AcadPickByLisp then makes its CMDACTIVE check.
    const bool lisp = !s.settings.useaxauto || s.facts.IcadPointObjects || s.platform.CadVersion == cvGstarCad2010 || s.platform.CadVersion == cvZwCad2019;
    QString id;
    try {
        id = lisp ? AcadPickByLisp(prompt, X, Y) : AcadPickByUtility(prompt, X, Y);
    } catch (...) {
        LogCaught("AcadPick");
        id.clear();
    }
    // The id is stored here for both routes, the empty one of a cancelled or failed pick included.
    kept.LastPickElementId = id;
    return id;
}

// The pick's frame for every family: the last pick forgotten, the link open, the CAD reached.
template <typename Route>
QString Pick(Route route)
{
    CadPickState& kept = WritablePickState();
    // Clearing comes before the CAD is reached, so a pick that fails early cannot leave the
    // previous element's id behind. The last point and file position are not cleared.
    kept.LastPickModelRef.clear();
    kept.LastPickElementId.clear();
    const CadLinkScope link;
    if (!CadReached())
        return {};
    return route();
}

} // namespace

} // namespace hookplane::input

namespace family {

using namespace hookplane::input;

QString ustn::PickCadElement(const QString& prompt, double& X, double& Y)
{
    return Pick([&] { return UstnPickElement(prompt, X, Y); });
}

QString acad::PickCadElement(const QString& prompt, double& X, double& Y)
{
    // The R14 test sits inside the route, so even there the last pick is forgotten first.
    return Pick([&] { return CadLink().platform.CadType == cadAcadR14 ? QString() : AcadPick(prompt, X, Y); });
}

QString other::PickCadElement(const QString&, double&, double&)
{
    return Pick([] { return QString(); });
}

} // namespace family
