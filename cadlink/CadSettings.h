// The link's settings in the registry (one subkey per platform under SOFTWARE\Velt\Hookplane, the
// platform-wide values in the key itself, a copy under "Hookplane\Temp"), and the creation of an
// automation object under the coLog guard, which remembers a creation that never came back.
#pragma once

#include "cadlink/CadLinkState.h"

#include <QString>

// sub: "Hookplane" (also for an empty text) or "Hookplane\Temp". Values of the machine are read
// first, the current user's win; both roots are written, a refused write is skipped.
void LoadCadSettings(const QString& sub = {});
void SaveCadSettings(const QString& sub = {});

// A new object of the ProgID (stored in CadAppInterface too), created under the guard: raises the
// creation's error, or the error of an unregistered ProgID when the guard refuses the creation.
CadObject CreateOleObjectGuarded(const QString& progId);

// Around message boxes that may come up while the detection window runs.
void PauseDetectWindow();
void ResumeDetectWindow();
