/*
 * Checks that the window directory joins the windows of several providers and passes each action
 * to the provider that owns the window. Two fake providers are registered: one lists a single
 * visible window and leaves the optional calls to the base class, the other adds a hidden window
 * and records what it is asked to do. The test then looks windows up, acts on them and finally
 * takes both providers out again.
 */
#include "platform/os/WindowDirectory.h"

#include <gtest/gtest.h>

namespace {

// A provider of the old kind: only its visible windows, no actions of its own.
class TitlesOnly final : public os::WindowProvider {
public:
    std::vector<os::WindowInfo> Windows() override { return {{7001, "Plain", false}}; }
    bool SetTopMost(os::WindowHandle, bool) override { return false; }
};

// A provider with a hidden window that records the actions it takes.
class Acting final : public os::WindowProvider {
public:
    std::vector<os::WindowInfo> Windows() override { return {main}; }
    // The hidden window appears here but not in Windows, so a look-up finds it only if the
    // directory asks for all windows.
    std::vector<os::WindowInfo> AllWindows() override { return {main, hidden}; }
    bool SetTopMost(os::WindowHandle, bool) override { return false; }
    bool Raise(os::WindowHandle w) override { return Take(w, "raise"); }
    bool ShowNormal(os::WindowHandle w) override { return Take(w, "show"); }
    bool PostMessage(os::WindowHandle w, uint32_t m, quintptr, qintptr) override { return Take(w, m == os::WM_USER ? "user" : "other"); }
    bool SetForeground(os::WindowHandle w) override { return Take(w, "foreground"); }

    // Answers false and records nothing for a handle that is not its own, so the list holds only
    // actions that reached the right provider.
    bool Take(os::WindowHandle w, const char* what)
    {
        if (w != main.handle && w != hidden.handle)
            return false;
        actions.push_back(what);
        return true;
    }
    os::WindowInfo main{8001, "CAD main", false, "MainClass", true, 0};
    os::WindowInfo hidden{8002, "CAD palette", false, "PaletteClass", false, 8001};
    std::vector<std::string> actions;
};

} // namespace

TEST(WindowDirectory, FindsByClassHiddenWindowsIncludedAndOffersActionsToTheOwner)
{
    auto plain = std::make_shared<TitlesOnly>();
    auto acting = std::make_shared<Acting>();
    os::RegisterWindowProvider(plain);
    os::RegisterWindowProvider(acting);

    // The case differs from "PaletteClass" on purpose: class names match without regard to case.
    EXPECT_EQ(os::FindWindowByClass("paletteclass"), 8002u);
    EXPECT_EQ(os::FindWindowByClass("NoSuchClass"), 0u);
    EXPECT_FALSE(os::IsWindowVisible(8002));
    EXPECT_TRUE(os::IsWindowVisible(7001));
    EXPECT_EQ(os::FindWindowInfo(8002)->owner, 8001u);
    EXPECT_EQ(os::TopLevelWindows().size(), 2u); // the hidden one is not among the visible windows
    // Two from the acting provider and one from the plain one, whose inherited AllWindows must
    // therefore still report its visible window.
    EXPECT_EQ(os::AllTopLevelWindows().size(), 3u);

    EXPECT_TRUE(os::ShowWindowNormal(8002));
    EXPECT_TRUE(os::BringWindowToTop(8001));
    EXPECT_TRUE(os::PostWindowMessage(8001, os::WM_USER, 0, 0));
    EXPECT_TRUE(os::SetForegroundWindow(8001));
    // The list shows the order of the calls and that each arrived exactly once.
    EXPECT_EQ(acting->actions, (std::vector<std::string>{"show", "raise", "user", "foreground"}));
    // A provider without actions, and no window at all, answer false.
    EXPECT_FALSE(os::BringWindowToTop(7001));
    EXPECT_FALSE(os::SetForegroundWindow(0));

    // Both objects are still alive after this, so the failed look-up below is due to the
    // unregistering and not to their destruction.
    os::UnregisterWindowProvider(plain.get());
    os::UnregisterWindowProvider(acting.get());
    EXPECT_EQ(os::FindWindowByClass("MainClass"), 0u);
}
