// HpApplication, the server library's one creatable class: the process's registry of CAD application
// objects, the start of the maker's applications for a CAD, routine calls inside the calling process
// and the self-test. Calls go by member name; errors leave every member as automation::Error.
#pragma once

#include "platform/automation/Dispatch.h"

#include <QString>
#include <functional>

namespace hookplane {

// Shows the application chooser and answers the program picked; empty when cancelled.
using AppChooser = std::function<QString()>;
// The chooser RunHpApp shows when no application has the short name (none set: counts as cancelled).
AppChooser SetAppChooser(AppChooser chooser);

class THpApplication : public automation::DispatchObject {
public:
    THpApplication();
    ~THpApplication() override;

    // Live objects of the class in this process (DllCanUnloadNow).
    static int LiveObjects();
};

// RunHpApp's steps after the registration: the program of the short name, else the chooser's pick,
// started with "/hpsvr:" and the index when it is a file. Answers whether a program was started.
bool StartHpApp(const QString& hpAppName, int index);

} // namespace hookplane
