#include "mainwindow/HelpViewer.h"

#include "platform/os/ProcessRunner.h"

#include <QFileInfo>

namespace {

class DesktopHelpViewer final : public HelpViewer {
public:
    bool ShowTopic(const QString& helpFile, const QString&) override
    {
        return QFileInfo(helpFile).isFile() && os::StartDetached(QStringLiteral("xdg-open"), {helpFile});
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
    return std::exchange(Installed(), viewer);
}

bool ShowHelpTopic(const QString& helpFile, const QString& topic)
{
    static DesktopHelpViewer desktop;
    HelpViewer* viewer = Installed();
    return (viewer ? viewer : &desktop)->ShowTopic(helpFile, topic);
}
