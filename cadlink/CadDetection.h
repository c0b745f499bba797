// Finding the running CAD: the detection window's ticks (a pause, then one preferred platform per
// tick), the search for a CAD window that automation cannot reach and its registration through the
// connector (a temporary .lsp loaded by a command sent with WM_COPYDATA), the DDE fallback, and the
// keys posted to another program's window.
#pragma once

#include "cadlink/CadLinkState.h"
#include "platform/os/WindowDirectory.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace hookplane {

// The detection window's state between ticks. Each Tick is one timer event; the window runs no tick
// inside another and acts on its break button only between ticks.
class DetectionTicks {
public:
    // Closed: the window closes (a platform connected, or the list is done).
    enum class Outcome { Going, Closed };

    // `showState` receives the text for the state label.
    Outcome Tick(const std::function<void(const QString&)>& showState = {});
    // The progress bar, 0 to 100.
    int Progress() const { return progress_; }
    int Ticks() const { return ticks_; }
    int Position() const { return position_; }

    static constexpr int kStart = -9;
    static constexpr int kCount = 8;

private:
    int position_ = kStart;
    int progress_ = 0;
    int ticks_ = 0;
};

// The detection without a window: ticks every 100 ms on the clock until they close.
void RunDetectionTicksOnClock(DetectionTicks& ticks);

// DetectCadPlatform with the given detection window (which runs the ticks until they close, or breaks
// off into the platform choice): the window search, the registration and the DDE fallback follow.
bool DetectCadPlatform(const std::function<void(DetectionTicks&)>& detectionWindow);

// --- Registration texts ---
QString RegistrationLisp(int32_t cadType);
QString ProgeLoaderLisp(const QString& loader);
QString ZwcadLoaderLisp(const QString& loader);
// The load command of base + ".lsp"; a loader's without the carriage return.
QString RegistrationLoadCommand(const QString& base, bool loader);

// A CAD window found by the search, with the text that registers it.
struct CadWindowFound {
    os::WindowHandle window = 0;
    QString lisp;
    bool loader = false;
};
std::optional<CadWindowFound> FindUnreachableCadWindow();

// WM_COPYDATA's block for a command: UTF-16 text with its zero; nullopt when it does not fit the CAD's
// 256-character buffer.
inline constexpr int kCopyDataLimit = 256;
std::optional<QByteArray> CopyDataText(const QString& command);

// Registers the CAD of the window; true when a new entry was taken (and connected through).
bool RegisterCadWindow(const CadWindowFound& found);

// --- Keys ---
struct PostedKey {
    uint32_t message;
    quintptr wParam;
    qintptr lParam;
};
enum class KeyStroke { Down, Char, Up };
// lParam of a key message: repeat count 1, the scan code in bits 16 to 23; key down bit 30, key up
// bits 30 and 31.
qintptr KeyLParam(uint8_t scanCode, KeyStroke stroke);
// The scan code of a virtual key (a fixed US layout table; 0 for keys it does not have).
uint8_t ScanCodeOfVirtualKey(uint16_t vk);
// The virtual key of a character on that layout (0 for none).
uint16_t VirtualKeyOfChar(char16_t c);
// The messages that PostKeysToWindow posts for the text.
std::vector<PostedKey> KeyMessages(const QString& text);
void PostKeysToWindow(os::WindowHandle window, const QString& text);

} // namespace hookplane
