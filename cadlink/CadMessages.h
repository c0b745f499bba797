// The warnings that the CAD link and the drawing exchange show to the user, through the dialog
// service: the batch policy logs them instead of showing them.
#pragma once

#include <QString>

// The translated text of the key (with its default) as a warning with an OK button.
void ShowCadWarning(const QString& key, const QString& defaultText);
