// The facts found at connection as the link's callers change them; the platforms' set-up (CadSetup.cpp)
// is their one writer.
#pragma once

#include <QString>

// The VBA project is tested at the next InitCad.
void RequestVbaCheck();
// The text sent to end an active command.
void SetCommandPrefix(const QString& prefix);
