// The breaker's window as other processes see it: in the window directory under its caption and class,
// raised or brought forward on request, and clicked by posted mouse messages.
#pragma once

#include "platform/os/WindowDirectory.h"

#include <QPoint>
#include <QtGlobal>
#include <cstdint>

class QWidget;

// The mouse messages the window takes: lParam the point in its client area, x in the low word, y in the
// high word.
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;

// Publishes the shown top-level window and serves the actions on it until it is withdrawn.
os::WindowHandle PublishPaneWindow(QWidget& window);
void WithdrawPaneWindow(os::WindowHandle handle);

// The client point of a mouse message's lParam (x low word, y high word, both signed).
QPoint MessagePoint(qintptr lParam);
