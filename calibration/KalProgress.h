// The calibration methods: codes, display names (the captions of the method menu) and minimum points.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

enum TCalMethod : uint8_t {
    cmHelmert = 0,
    cmOrthogonalAffine = 1,
    cmGeneralAffine = 2,
    cmBisquared = 3,
    cmOnlyMoveScale = 4,
    cmOnlyMove = 5,
    cmOptimal = 6,
    cmBilinear = 7,
    cmBicubic = 8,
};

// Answers the current caption of a method's menu item; the calibration page installs one that reads
// its menu, so the names follow the menu's translation.
using CalMethodCaptionProvider = std::function<QString(TCalMethod)>;

// Installs the provider; an empty one restores the default captions.
void SetCalMethodCaptionProvider(CalMethodCaptionProvider provider);
// The Polish captions of the method menu.
QString DefaultCalMethodCaption(TCalMethod code);

// The caption of the code's menu item, "unknown" for a code that names no method.
QString CalMethodName(int code);
// The fewest points the method needs; 0 for the automatic choice and for unknown codes.
int32_t CalMethodMinPoints(int code);
