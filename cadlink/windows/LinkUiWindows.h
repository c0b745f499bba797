// The CAD link's message boxes, input query, waits and busy window as windows of the dialog service,
// and the main window as the program's visible main form.
#pragma once

#include "cadlink/CadLinkUi.h"

class LinkUiWindows : public CadLinkUi {
public:
    int ShowMessage(const Message& message) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool WaitWhileBusy(const QString& text, const QString& noAnswerText, int intervalMs,
                       const std::function<bool()>& busy) override;
    std::unique_ptr<CadBusyWindow> ShowBusyWindow(const QString& text, std::function<void()> onBreak) override;
    bool HasMainWindow() override;
    QString MainWindowTitle() override;
    void SetMainWindowTitle(const QString& title) override;
    void ActivateMainWindow() override;
    os::WindowHandle ApplicationWindow() override;
};

// Puts the link's boxes and waits in windows, the texts in the program's language and the wait for a file
// in its window (the program's start-up, the link's tests).
void InstallCadLinkUi();
