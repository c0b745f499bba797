#pragma once

#include "calibration/MapSheets.h"

#include <QString>
#include <optional>

// Asks for a map sheet name (offering defaultName) and answers its extent; nothing when the user cancels,
// enters nothing, or the name is no sheet (warned).
std::optional<TMapSheet> AskMapSheet(const QString& defaultName);
