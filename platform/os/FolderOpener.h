// Showing files in the desktop's file manager, behind a seam that tests replace to record requests.
#pragma once

#include <QString>
#include <QStringList>

namespace os {

class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    // Opens the folder with the given files (full paths inside it) selected; true when accepted.
    virtual bool ShowItems(const QString& folder, const QStringList& files) = 0;
};

// Installs an opener (nullptr: the desktop's again); answers the previous one.
FolderOpener* SetFolderOpener(FolderOpener* opener);

// Through the installed opener; the desktop's opens the folder with xdg-open, which cannot select.
bool ShowItemsInFolder(const QString& folder, const QStringList& files);

} // namespace os
