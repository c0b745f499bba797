// Commands and keyins: the lowest layer through which the link types into the CAD (MicroStation
// keyins, the AutoCAD and IntelliCAD command line), over automation or DDE, with the wait until an
// AutoCAD-like CAD has finished the command, and the CAD's prompt area.
#pragma once

#include <QString>

namespace hookplane {

// 1 sent (with wait: and the CAD reported idle); 0 refused, failed or waited for in vain; -100 no
// command channel. A command with a control character its builder did not mean (cadtext::SendableCommand)
// is refused, logged, before anything is sent.
int SendCadCommandEx(const QString& command, bool wait);
// Waits until a CAD of the AutoCAD or IntelliCAD family reached over automation reports no active
// command (CMDACTIVE); true at once on other channels, false when the user gave up the wait (or nobody
// could and the CAD stayed in its command too long).
bool WaitCadCommandEnd();
// 1 when the conversation reports the command executed; commands over 1023 bytes, or with a control
// character SendCadCommandEx refuses, are not sent.
int DdeExecute(const QString& command, bool wait);
// 1 shown, 0 not, -100 no prompt area.
int ShowCadPrompt(const QString& command, const QString& prompt);
// Whether a text can stand as one line of a line-based file (the exchange-file rule of cadlink/texts),
// and when quoted (it stands between double quotes) the rule of a VBA request.
bool FitsOneLine(const QString& text, bool quoted = false);
// Whether a path can stand between double quotes in a command or a generated program: the rule of a
// command-line string, the strictest of cadlink/texts; a refusal is logged.
bool QuotablePath(const QString& path);

// The longest keyin sent in one piece, the DDE command buffer, and the CMDACTIVE wait's pacing.
inline constexpr int kMaxKeyin = 255;
inline constexpr int kDdeBuffer = 1024;
inline constexpr int kFirstRecheckMs = 500;
inline constexpr int kIcadSettleMs = 600;
inline constexpr int kRecheckMs = 700;
// After this the wait goes on in a window the user may abort; where nobody can, it goes on silently as
// long again and then gives up.
inline constexpr int kQuietWaitMs = 12000;

} // namespace hookplane
