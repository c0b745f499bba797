// The host that gives the CAD link its windows: detection, the platform choice, the no-CAD window and
// the settings. None of them is shown in batch mode.
#pragma once

#include "cadlink/CadLinkUi.h"

class THookplanedetectFrm;

class LinkWindowsHost : public CadLinkHost {
public:
    bool DetectCadPlatform() override;
    bool ShowSelectPlatform() override;
    bool ShowNoCadWindow() override;
    void ShowCadSettings(bool showOtherSheets) override;
    bool DetectWindowExists() override { return detect_ != nullptr; }
    void StopDetectTimer() override;
    void PauseDetectWindow() override;
    void ResumeDetectWindow() override;

private:
    THookplanedetectFrm* detect_ = nullptr;
};

// Puts the link's windows in place (the program's start-up).
void InstallLinkWindows();
