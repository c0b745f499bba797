#include "platform/os/FolderOpener.h"

#include "platform/os/ProcessRunner.h"

#include <atomic>

namespace os {

namespace {

class DesktopFolderOpener final : public FolderOpener {
public:
    bool ShowItems(const QString& folder, const QStringList&) override
    {
        return StartDetached(QStringLiteral("xdg-open"), {folder});
    }
};

std::atomic<FolderOpener*>& Installed()
{
    static std::atomic<FolderOpener*> opener{nullptr};
    return opener;
}

} // namespace

FolderOpener* SetFolderOpener(FolderOpener* opener)
{
    return Installed().exchange(opener);
}

bool ShowItemsInFolder(const QString& folder, const QStringList& files)
{
    static DesktopFolderOpener desktop;
    FolderOpener* opener = Installed().load();
    return (opener ? opener : &desktop)->ShowItems(folder, files);
}

} // namespace os
