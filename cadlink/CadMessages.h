// The warnings that the CAD link and the drawing exchange show to the user, through the link's port
// (cadlink/CadLinkUi.h): without windows, and under the batch policy, they are logged instead.
#pragma once

#include <QString>

// The translated text of the key (with its default) as a warning with an OK button.
void ShowCadWarning(const QString& key, const QString& defaultText);
