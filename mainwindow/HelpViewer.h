// Opening the program's help file at a topic, behind a seam that tests replace to record requests.
#pragma once

#include <QString>

class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Opens the help file, at the topic when one is given ("file::/1.1.htm"); true when accepted.
    virtual bool ShowTopic(const QString& helpFile, const QString& topic) = 0;
};

// Installs a viewer (nullptr: the desktop's again); answers the previous one.
HelpViewer* SetHelpViewer(HelpViewer* viewer);

// Through the installed viewer; the desktop's opens the file with the desktop's viewer for it.
bool ShowHelpTopic(const QString& helpFile, const QString& topic = QString());
