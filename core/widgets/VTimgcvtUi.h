// The image converter's user interface: its please-wait panel, error box and message texts.
#pragma once

// Installs the panel (SmallMessage), the error box (the dialog service) and the message lookup (the
// program's language) into the converter. Each program calls it once at start, before any conversion.
void InstallImgCvtUiHooks();
