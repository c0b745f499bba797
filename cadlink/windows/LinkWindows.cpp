/*
 * Runs the detection, platform choice and no-CAD forms modally for the CAD link and passes the
 * settings on to their own window. The detection form lives on the stack of DetectCadPlatform;
 * detect_ points to it while it is up, so calls that arrive during its modal loop can stop its
 * timer or change its topmost state.
 */
#include "cadlink/windows/LinkWindows.h"

#include "cadlink/CadDetection.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/windows/Hookplanecpl.h"
#include "cadlink/windows/Hookplanedetect.h"
#include "platform/os/DebugLog.h"
#include "platform/ui/DialogService.h"

#include <QTimer>

bool LinkWindowsHost::DetectCadPlatform()
{
    if (CadLink().platform.BatchMode)
        return false;
    return hookplane::DetectCadPlatform([this](hookplane::DetectionTicks& ticks) {
        THookplanedetectFrm form(ticks);
        detect_ = &form;
        ui::DialogRequest request;
        request.closesItself = true;
        ui::ShowModal(form, request);
        // Cleared before the form leaves scope; from here on the timer and topmost calls do
        // nothing.
        detect_ = nullptr;
    });
}

bool LinkWindowsHost::ShowSelectPlatform()
{
    if (CadLink().platform.BatchMode)
        return false;
    THookplaneselectFrm form;
    return ui::ShowModal(form) == ui::mrOk;
}

bool LinkWindowsHost::ShowNoCadWindow()
{
    if (CadLink().platform.BatchMode)
        return false;
    THookplanerunerrFrm form;
    ui::ShowModal(form);
    return form.rslt;
}

void LinkWindowsHost::ShowCadSettings(bool showOtherSheets)
{
    // No batch check here, because ShowCadSettingsWindow makes it itself.
    ShowCadSettingsWindow(showOtherSheets);
}

void LinkWindowsHost::StopDetectTimer()
{
    if (detect_)
        detect_->Timer1->stop();
}

void LinkWindowsHost::PauseDetectWindow()
{
    if (detect_)
        detect_->SetTopMost(false);
}

void LinkWindowsHost::ResumeDetectWindow()
{
    if (detect_)
        detect_->SetTopMost(true);
}

void InstallLinkWindows()
{
    SetCadLinkHost(std::make_shared<LinkWindowsHost>());
}
