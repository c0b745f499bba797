// The simulated CAD's top-level windows: class, title, visibility and z-order from the profile; raising,
// showing, WM_USER and the foreground are journalled. In process they join the window directory as a
// provider; the program publishes them to other processes.
#pragma once

#include "cadsim/model/Journal.h"
#include "cadsim/model/Profile.h"
#include "platform/os/WindowDirectory.h"

#include <memory>
#include <vector>

namespace cadsim {

class SimWindows final : public os::WindowProvider {
public:
    SimWindows(const std::vector<WindowSpec>& specs, Journal& journal, bool published);

    os::WindowHandle MainWindow() const;
    os::WindowHandle Foreground() const { return foreground_; }
    // Publishes or joins the directory; Withdraw undoes it.
    void Show();
    void Withdraw();

    std::vector<os::WindowInfo> Windows() override;
    std::vector<os::WindowInfo> AllWindows() override;
    bool SetTopMost(os::WindowHandle window, bool on) override;
    bool Raise(os::WindowHandle window) override;
    bool ShowNormal(os::WindowHandle window) override;
    bool PostMessage(os::WindowHandle window, uint32_t message, quintptr wParam, qintptr lParam) override;
    bool SetForeground(os::WindowHandle window) override;
    bool SendCopyData(os::WindowHandle window, os::WindowHandle sender, quintptr id, const QByteArray& data) override;

    // What the windows do with typed keys and copied data (the command line's keyboard); none: only journalled.
    class Keyboard {
    public:
        virtual ~Keyboard() = default;
        virtual void Message(uint32_t message, quintptr wParam) = 0;
        virtual bool CopyData(quintptr id, const QByteArray& data) = 0;
    };
    void SetKeyboard(std::shared_ptr<Keyboard> keyboard) { keyboard_ = std::move(keyboard); }

private:
    struct Window {
        os::WindowInfo info;
        qint64 z = 0;
    };
    Window* Find(os::WindowHandle window);
    void Note(const Window& w, const QString& what);
    void Republish(const Window& w);

    std::vector<Window> windows_; // in the profile's order; z tells the front
    Journal& journal_;
    bool published_;
    bool shown_ = false;
    qint64 nextZ_ = 1;
    os::WindowHandle foreground_ = 0;
    std::shared_ptr<Keyboard> keyboard_;
};

} // namespace cadsim
