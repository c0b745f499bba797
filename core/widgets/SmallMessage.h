// The borderless please-wait panel shown during long steps of the image converter and raster editing.
#pragma once

#include "platform/ui/Component.h"

class QLabel;

class TSmallMessageFrm : public ui::Form {
    Q_OBJECT
public:
    TSmallMessageFrm();
    QLabel* Panel1; // the lowered panel filling the form; callers may change its text while shown
};

// The panel while it is shown, else nullptr.
extern TSmallMessageFrm* SmallMessageFrm;

// Hides a panel that is shown, then shows a new one with the text and paints it at once.
void ShowSmallMessage(const QString& text);
// Closes and frees the panel when one is shown.
void HideSmallMessage();
