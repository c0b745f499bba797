/*
 * Sends each help request to the installed viewer, or to a built-in desktop one while the
 * installed pointer is null.
 */
#include "mainwindow/HelpViewer.h"

#include "core/MyUtls.h"

#include <QFileInfo>

namespace {

class DesktopHelpViewer final : public HelpViewer {
public:
    // The topic is ignored: the file is opened as a whole.
    bool ShowTopic(const QString& helpFile, const QString&) override
    {
        // Judged as the hyperlinks are: by the opener's exit status, not by its start.
        return QFileInfo(helpFile).isFile() && RunProgram(helpFile, QString(), QString(), 1) == rpStarted;
    }
};

HelpViewer*& Installed()
{
    static HelpViewer* viewer = nullptr;
    return viewer;
}

} // namespace

HelpViewer* SetHelpViewer(HelpViewer* viewer)
{
    // The previous viewer goes back to the caller, who can reinstall it; nothing here deletes
    // either.
    return std::exchange(Installed(), viewer);
}

bool ShowHelpTopic(const QString& helpFile, const QString& topic)
{
    static DesktopHelpViewer desktop;
    HelpViewer* viewer = Installed();
    return (viewer ? viewer : &desktop)->ShowTopic(helpFile, topic);
}
