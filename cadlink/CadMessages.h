// The warnings that the CAD link and the drawing exchange show to the user. In batch mode a warning
// is written to the debug log and never shown.
#pragma once

#include <QString>
#include <functional>

// The text of the key (with its default), shown as a warning with an OK button.
void ShowCadWarning(const QString& key, const QString& defaultText);

// Who shows the warnings outside batch mode; without one they are logged.
using CadWarningHandler = std::function<void(const QString& key, const QString& text)>;
void SetCadWarningHandler(CadWarningHandler handler);
