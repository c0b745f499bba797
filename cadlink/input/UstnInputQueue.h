// MicroStation V8's input queue and message fields through its object model (the application object of
// CadAppInterface, bound by name): what the early-bound input routes wait for and send. Every member
// raises what the CAD raises.
#pragma once

#include "cadlink/CadLinkState.h"

#include <QString>

namespace hookplane::input {

struct UstnPoint {
    double x = 0, y = 0, z = 0;
};

struct UstnInput {
    bool reset = false;     // a reset (input type 2)
    bool dataPoint = false; // a data point (input type 3)
    UstnPoint point;
    Variant view; // the view of the data point
};

class UstnInputQueue {
public:
    UstnInputQueue();

    void ShowCommand(const QString& text);
    void ShowPrompt(const QString& text);
    void ShowStatus(const QString& text);
    void ClearFields();

    // The next data point or reset (input types 3, 2, 2, 2); waits without a time limit.
    UstnInput Next();
    void SendDataPoint(const UstnPoint& point, const Variant& view);
    // A data point in the view that the command state gives.
    void SendDataPoint(const UstnPoint& point);
    void SendReset();
    void SendCommand(const QString& keyin, bool direct = false);
    void SendKeyin(const QString& keyin);
    // The last input passed on to MicroStation again.
    void SendLastInput();
    void StartDefaultCommand();
    bool FenceDefined();
    // An application variable set through the expression setter; a failure is ignored.
    void SetExpression(const QString& name, int value);
    // The number of the view that the command state gives.
    int CurrentViewNumber();
    // Clears the fields and runs the fence tool in the given place mode (0 block, 1 shape) through two
    // throw-away points and a reset, so that the tool starts clean.
    void PrimeFenceTool(int placeMode);

    const CadObject& application() const { return app_; }

private:
    CadObject app_;
    CadObject queue_;
};

// Input types of MicroStation's input queue.
inline constexpr int32_t kUstnDataPoint = 3;
inline constexpr int32_t kUstnReset = 2;

} // namespace hookplane::input
