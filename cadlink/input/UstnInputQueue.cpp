/*
 * Drives MicroStation's input queue and message fields by late-bound calls on its application
 * object. The constructor settles on one application object and takes the queue from it, and the
 * other methods work through these two. A typical caller shows a text, starts a tool with
 * SendCommand, then alternates between Next, which takes an input off the queue, and
 * SendDataPoint, which passes it to the tool. Errors from the CAD reach the caller, except in
 * SetExpression, so callers wrap a whole dialogue in one try block.
 */
#include "cadlink/input/UstnInputQueue.h"

#include "platform/automation/Dispatch.h"
#include "platform/os/LogCaught.h"

namespace hookplane::input {

using automation::Call;
using automation::Get;

namespace {

// The queue takes a point object of the CAD's own kind, which only the application can build, so
// each data point sent costs one extra call.
Variant PointValue(const CadObject& app, const UstnPoint& p)
{
    return Call(app, QStringLiteral("Point3dFromXYZ"), {Variant(p.x), Variant(p.y), Variant(p.z)});
}

} // namespace

// The queue is read from app_, so app_ must stay declared before queue_ in the class: members are
// initialised in the order of their declaration. CadApplication stands in when CadAppInterface is
// empty.
UstnInputQueue::UstnInputQueue()
    : app_(CadLink().connection.CadAppInterface.isEmpty() ? CadLink().connection.CadApplication : CadLink().connection.CadAppInterface),
      queue_(Get(app_, QStringLiteral("CadInputQueue")))
{
}

void UstnInputQueue::ShowCommand(const QString& text)
{
    Call(app_, QStringLiteral("ShowCommand"), {Variant(text)});
}

void UstnInputQueue::ShowPrompt(const QString& text)
{
    Call(app_, QStringLiteral("ShowPrompt"), {Variant(text)});
}

void UstnInputQueue::ShowStatus(const QString& text)
{
    Call(app_, QStringLiteral("ShowStatus"), {Variant(text)});
}

void UstnInputQueue::ClearFields()
{
    ShowCommand(QString());
    ShowPrompt(QString());
    ShowStatus(QString());
}

UstnInput UstnInputQueue::Next()
{
    // GetInput is given four input types. Only two are wanted, so the remaining places repeat the
    // reset.
    const Variant message = Call(queue_, QStringLiteral("GetInput"),
                                 {Variant(kUstnDataPoint), Variant(kUstnReset), Variant(kUstnReset), Variant(kUstnReset)});
    UstnInput input;
    const int32_t type = Get(message, QStringLiteral("InputType")).toInt32();
    input.reset = type == kUstnReset;
    input.dataPoint = type == kUstnDataPoint;
    // Point and view are read for a data point only. After a reset the point stays 0, 0, 0 and the
    // view stays empty, so callers test dataPoint first.
    if (input.dataPoint) {
        const Variant p = Get(message, QStringLiteral("Point"));
        input.point = {Get(p, QStringLiteral("X")).toDouble(), Get(p, QStringLiteral("Y")).toDouble(),
                       Get(p, QStringLiteral("Z")).toDouble()};
        input.view = Get(message, QStringLiteral("View"));
    }
    return input;
}

void UstnInputQueue::SendDataPoint(const UstnPoint& point, const Variant& view)
{
    Call(queue_, QStringLiteral("SendDataPoint"), {PointValue(app_, point), view});
}

void UstnInputQueue::SendDataPoint(const UstnPoint& point)
{
    // The last view is asked for on each call, so the point follows the user when another view is
    // used in between.
    SendDataPoint(point, Get(Get(app_, QStringLiteral("CommandState")), QStringLiteral("LastView")));
}

void UstnInputQueue::SendReset()
{
    Call(queue_, QStringLiteral("SendReset"));
}

// Leaves the tool reset, not ready for the user: a caller sends the fence command again before it
// waits for clicks. The place mode is set after the tool has started and before the first
// throw-away point.
void UstnInputQueue::PrimeFenceTool(int placeMode)
{
    ClearFields();
    SendCommand(QStringLiteral("PLACE FENCE ICON "));
    // The same setting is tried under two names. SetExpression ignores a failure, so a name that
    // the CAD does not accept does no harm to the other.
    SetExpression(QStringLiteral("tcb->msToolSettings.fence.placeMode"), placeMode);
    SetExpression(QStringLiteral("msToolSettings.fence.placeMode"), placeMode);
    SendDataPoint({0, 0, 0});
    SendDataPoint({1, 1, 0});
    SendReset();
}

void UstnInputQueue::SendCommand(const QString& keyin, bool direct)
{
    Call(queue_, QStringLiteral("SendCommand"), {Variant(keyin), Variant(direct)});
}

void UstnInputQueue::SendKeyin(const QString& keyin)
{
    Call(queue_, QStringLiteral("SendKeyin"), {Variant(keyin)});
}

void UstnInputQueue::SendLastInput()
{
    Call(queue_, QStringLiteral("SendLastInput"));
}

void UstnInputQueue::StartDefaultCommand()
{
    Call(Get(app_, QStringLiteral("CommandState")), QStringLiteral("StartDefaultCommand"));
}

// Looks up the active design file and its fence anew on each call, so it can be asked after every
// point sent to see whether the shape has closed.
bool UstnInputQueue::FenceDefined()
{
    return Get(Get(Get(app_, QStringLiteral("ActiveDesignFile")), QStringLiteral("Fence")), QStringLiteral("IsDefined")).toBool();
}

void UstnInputQueue::SetExpression(const QString& name, int value)
{
    IgnoringFailure("UstnInputQueue::SetExpression: SetCExpressionValue", [&] { Call(app_, QStringLiteral("SetCExpressionValue"), {Variant(name), Variant(int32_t(value))}); });
}

int UstnInputQueue::CurrentViewNumber()
{
    return Get(Get(Get(app_, QStringLiteral("CommandState")), QStringLiteral("LastView")), QStringLiteral("Index")).toInt32();
}

} // namespace hookplane::input
