// The link's settings in the registry (one subkey per platform under SOFTWARE\Velt\Hookplane, the
// platform-wide values in the key itself, a copy under "Hookplane\Temp"), and the creation of an
// automation object under the coLog guard, which remembers a creation that never came back.
#pragma once

#include "cadlink/CadLinkState.h"

#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

// sub: "Hookplane" (also for an empty text) or "Hookplane\Temp". Values of the machine are read
// first, the current user's win; both roots are written, a refused write is skipped.
void LoadCadSettings(const QString& sub = {});
void SaveCadSettings(const QString& sub = {});

// The settings as the link changes them while it works (the command line, the detection, the
// connection, the platforms' set-up, AutoLISP's trusted paths, the settings window); this module is
// their one writer (CadSettingsWrite.h).
void SetAutomation(bool on);
void SetComObjMode(int32_t mode);
void SetUseVbaMacros(bool on);
void SetPreferVbaMacros(bool on);
void SetUseAutoSettings(bool on);
void SetAutoDetectPlatform(bool on);
void SetIcadUseDxf(bool on);
void SetTrustedPathsMode(int32_t mode);
// The VBA project's macros are not used any more.
void DisableVbaMacros();
// EnabledPlatforms := CR, then each code in decimal followed by CR.
void BuildEnabledPlatforms(std::span<const int32_t> codes);
void BuildEnabledPlatforms(std::initializer_list<int32_t> codes);
// An option of the settings window, and its order of the platforms.
void SetSetting(bool CadLinkSettings::*option, bool on);
void SetSetting(QString CadLinkSettings::*option, const QString& text);
void SetPreferredPlatforms(const std::array<int32_t, 8>& order);

// A new object of the ProgID (stored in CadAppInterface too), created under the guard: raises the
// creation's error, or the error of an unregistered ProgID when the guard refuses the creation.
CadObject CreateOleObjectGuarded(const QString& progId);

// Around message boxes that may come up while the detection window runs.
void PauseDetectWindow();
void ResumeDetectWindow();
