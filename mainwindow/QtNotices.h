// Qt's own notices that a run without a screen provokes and that mean nothing to the user.
#pragma once

#include <QString>

// Whether the message is one of the platform plugin's "does not support" notices.
bool IsQtPlatformNotice(const QString& message);

// Drops those notices from Qt's message output for the rest of the run; everything else goes on as before.
void FilterQtPlatformNotices();
