// What the CAD link asks of the windows around it (automatic detection, the platform choice, the
// no-CAD window, the settings window) and of the desktop (opening a web page). Without windows this
// class runs the detection's ticks on the clock, logs and answers "cancelled"; the program installs
// the windows (cadlink/windows), tests install hosts of their own that script the answers.
#pragma once

#include <QString>
#include <memory>

class HookplaneHost {
public:
    virtual ~HookplaneHost() = default;

    // Detection of the running CAD: tries the platforms (InitCad for each, DetectionRunning set) and
    // answers true when it has settled CadType.
    virtual bool DetectCadPlatform();
    // The manual choice of the platform; true when it closed with OK (it set CadType).
    virtual bool ShowSelectPlatform();
    // The window that says that no CAD runs; true when the user chose its settings button.
    virtual bool ShowNoCadWindow();
    // The settings window of the link.
    virtual void ShowCadSettings(bool showOtherSheets);

    // The detection window: whether it exists, stopping and starting its timer, taking away and giving
    // back its topmost state.
    virtual bool DetectWindowExists() { return false; }
    virtual void StopDetectTimer() {}
    virtual void PauseDetectWindow() {}
    virtual void ResumeDetectWindow() {}

    // Hands a file or an address to the desktop (core's RunProgram).
    virtual void RunProgram(const QString& file, const QString& parameters, const QString& folder, int showMode);
};

// The host of the run; the installed one until a test sets another (nullptr: the installed one again).
void SetHookplaneHost(std::shared_ptr<HookplaneHost> host);
HookplaneHost& LinkHost();

// The address of the maker's web site (no trailing "/").
extern const char* const kMakerWebSite;
