// The scanning classes of the system's image acquisition, created by ProgID: "WIA.CommonDialog"
// (ShowSelectDevice, ShowAcquireImage) and "WIA.DeviceManager" (DeviceInfos), over the image-source
// seam of platform/os. An acquired image is a "WIA.ImageFile" (SaveFile, HorizontalResolution,
// VerticalResolution, PixelDepth, FormatID) in the format asked for. What a person answers and how the
// scan waits come from the program through WiaScanUi.
#pragma once

#include "platform/automation/HResult.h"
#include "platform/os/ImageSource.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace automation {

// Failures as the acquisition reports them.
inline constexpr HResult WIA_S_NO_DEVICE_AVAILABLE = static_cast<HResult>(0x80210015);
inline constexpr HResult WIA_ERROR_USER_CANCELED = static_cast<HResult>(0x80210064);

struct WiaScanUi {
    // The index of the chosen device, -1 when the person cancelled; `current` is the last one chosen.
    std::function<int(const QStringList& devices, int current)> chooseDevice;
    // The mode (one of `modes`, or the person's own when that is empty) and the resolution; false cancels.
    std::function<bool(const QStringList& modes, QString& mode, int& dpi)> askSettings;
    // Runs the scan away from the person's thread while he may break it (through the cancel hook the
    // job receives); answers the job's result, Cancelled when he broke it.
    std::function<os::ScanResult(const std::function<os::ScanResult(const std::function<bool()>& cancelled)>& job)> runScan;
};

// Installs the answers (empty members: the first device, "Color" or the device's first mode at 300 dpi,
// the scan on the calling thread) and registers both classes; registering again only replaces the UI.
void RegisterWiaScanning(WiaScanUi ui = {});

// The device chosen last in this process (empty at start).
QString WiaChosenDevice();
void ResetWiaChosenDevice();

} // namespace automation
