/*
 * Lets a caller pick a scanner and scan one page into an image object, on top of the image source
 * and imaging interfaces of platform/os. The dialog object settles the device, scans into a
 * temporary file, then loads and converts that file into the object it hands back; the manager
 * object lists devices without asking anyone. The installed UI and the last device picked are
 * process-wide and share one mutex. Cancelling travels as an empty device name or an empty Variant
 * and becomes an error only when the caller's cancel flag is set.
 */
#include "platform/automation/WiaScanning.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Object.h"
#include "platform/os/TempFolder.h"
#include "platform/os/WiaImage.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>

namespace automation {

namespace {

// Guards the two variables below. QMutex is not recursive, so code that holds it must not call
// CurrentUi or WiaChosenDevice, which lock it themselves and would deadlock.
QMutex stateLock;
WiaScanUi installedUi;
QString chosenDevice;

// Hands out a copy, so the callbacks run without the lock and a concurrent RegisterWiaScanning
// cannot swap them in the middle of a scan.
WiaScanUi CurrentUi()
{
    QMutexLocker lock(&stateLock);
    return installedUi;
}

QStringList Devices()
{
    QStringList devices;
    QString error;
    // A failed listing raises E_FAIL with the source's own text; one that works but finds nothing
    // gets its own code, so callers can rely on at least one entry.
    if (!os::CurrentImageSource().ListDevices(devices, error))
        throw Error(E_FAIL, error);
    if (devices.isEmpty())
        throw Error(WIA_S_NO_DEVICE_AVAILABLE, os::NoScannerFoundText());
    return devices;
}

// The device the person chooses (always asked when `always` or when there are several); empty when
// he cancelled.
QString ChooseDevice(bool always)
{
    const QStringList devices = Devices();
    const WiaScanUi ui = CurrentUi();
    // -1 when the remembered device is not listed; the chooser then starts at index 0. With
    // devices {A, B} and B remembered, current is 1 and B comes back without a question unless
    // `always` is set.
    int current = devices.indexOf(WiaChosenDevice());
    if (!always && current >= 0)
        return devices[current];
    if (!ui.chooseDevice && devices.size() == 1)
        return devices.first();
    const int chosen = ui.chooseDevice ? ui.chooseDevice(devices, std::max(current, 0)) : 0;
    // Any index outside the list counts as cancelling, not only -1, and leaves the remembered
    // device as it was.
    if (chosen < 0 || chosen >= devices.size())
        return {};
    QMutexLocker lock(&stateLock);
    chosenDevice = devices[chosen];
    return chosenDevice;
}

// Owns the converted image and asks it at each property read. The handlers capture `this`, so they
// are valid only as long as the object lives.
class WiaImageFileObject : public DispatchObject {
public:
    WiaImageFileObject(std::unique_ptr<os::WiaImageFile> image, QString formatId)
        : DispatchObject(QStringLiteral("WIA.ImageFile")), image_(std::move(image)), formatId_(std::move(formatId))
    {
        Method(QStringLiteral("SaveFile"), 1, [this](Args& a) {
            const QString name = a[0].toString();
            if (QFile::exists(name)) // as the acquisition does: it never writes over a file
                throw Error(E_FAIL, QStringLiteral("The file exists"));
            Guarded([&] { image_->SaveFile(name); });
            return Variant();
        });
        Property(QStringLiteral("HorizontalResolution"), [this] { return Variant(image_->HorizontalResolution()); });
        Property(QStringLiteral("VerticalResolution"), [this] { return Variant(image_->VerticalResolution()); });
        Property(QStringLiteral("PixelDepth"), [this] { return Variant(int32_t(image_->PixelDepth())); });
        Property(QStringLiteral("FormatID"), [this] { return Variant(formatId_); });
    }

    // Turns the imaging layer's WiaError into the automation Error with E_FAIL; other exceptions
    // pass through unchanged. It is static because AcquireImage needs it before an image object
    // exists.
    static void Guarded(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const os::WiaError& e) {
            throw Error(E_FAIL, QString::fromUtf8(e.what()));
        }
    }

private:
    std::unique_ptr<os::WiaImageFile> image_;
    QString formatId_;
};

class WiaDeviceObject : public DispatchObject {
public:
    explicit WiaDeviceObject(QString id) : DispatchObject(QStringLiteral("WIA.Device")), id_(std::move(id))
    {
        Property(QStringLiteral("DeviceID"), [this] { return Variant(id_); });
    }

private:
    QString id_;
};

// A private name for the scanned page.
QString ScanFileName()
{
    const QString dir = os::PrivateTempDir();
    // A name counts only once its file has been created exclusively, so two scans that draw the
    // same millisecond and number cannot end up sharing a file.
    for (;;) {
        const QString name = dir + QStringLiteral("scan-%1-%2.tif")
                                       .arg(QDateTime::currentMSecsSinceEpoch())
                                       .arg(QRandomGenerator::global()->bounded(1000000));
        if (os::CreateFileExclusive(name))
            return name;
    }
}

// Scans one page with the person's settings and converts it to the format asked for; Empty when he
// cancelled.
Variant AcquireImage(const QString& device, const QString& formatId, bool cancelError)
{
    const auto cancelled = [cancelError]() -> Variant {
        if (cancelError)
            throw Error(WIA_ERROR_USER_CANCELED, QStringLiteral("The user cancelled the acquisition"));
        return Variant();
    };
    if (device.isEmpty())
        return cancelled();
    const WiaScanUi ui = CurrentUi();
    os::ScanRequest request;
    request.device = device;
    const QStringList modes = os::CurrentImageSource().Modes(device);
    // Color when it is offered or when no modes are listed; a device with only {Gray, Lineart}
    // starts at Gray. askSettings may still change it.
    request.mode = modes.contains(QStringLiteral("Color")) || modes.isEmpty() ? QStringLiteral("Color") : modes.first();
    if (ui.askSettings && !ui.askSettings(modes, request.mode, request.dpi))
        return cancelled();
    request.outputFile = ScanFileName();
    // The page's file goes on every way out, also when the scan itself raises.
    const os::FileGone remove(request.outputFile);
    // The job holds its own copy of the request, so runScan can run it on another thread without
    // touching this function's variables.
    const auto job = [request](const std::function<bool()>& stop) { return os::CurrentImageSource().Scan(request, stop); };
    const os::ScanResult result = ui.runScan ? ui.runScan(job) : job([] { return false; });
    if (result.outcome == os::ScanResult::Outcome::Cancelled)
        return cancelled();
    if (result.outcome != os::ScanResult::Outcome::Done)
        throw Error(E_FAIL, result.error);

    // Declared after `remove`, so both objects are destroyed before the page's file is deleted.
    std::unique_ptr<os::WiaImageFile> image = os::CurrentWia().CreateImageFile();
    std::unique_ptr<os::WiaImageProcess> process = os::CurrentWia().CreateImageProcess();
    if (!image || !process)
        throw Error(E_FAIL, QStringLiteral("The image objects cannot be created"));
    std::unique_ptr<os::WiaImageFile> converted;
    WiaImageFileObject::Guarded([&] {
        image->LoadFile(request.outputFile);
        const int filter = process->AddFilter(process->FilterId(QStringLiteral("Convert")));
        process->SetFilterProperty(filter, QStringLiteral("FormatID"), formatId.isEmpty() ? QString::fromLatin1(os::WiaFormatBmp) : formatId);
        converted = process->Apply(*image);
    });
    return Variant(std::make_shared<WiaImageFileObject>(std::move(converted), formatId));
}

// Callers may leave out trailing arguments: a missing or empty one counts as false.
bool Flag(const Args& a, size_t i) { return a.size() > i && !a[i].isEmpty() && a[i].toBool(); }

class WiaCommonDialog : public DispatchObject {
public:
    WiaCommonDialog() : DispatchObject(QStringLiteral("WIA.CommonDialog"))
    {
        // ShowSelectDevice(DeviceType, AlwaysSelectDevice, CancelError)
        Method(QStringLiteral("ShowSelectDevice"), AnyCount, [](Args& a) {
            const QString device = ChooseDevice(true);
            if (device.isEmpty()) {
                if (Flag(a, 2))
                    throw Error(WIA_ERROR_USER_CANCELED, QStringLiteral("The user cancelled the choice"));
                return Variant();
            }
            return Variant(std::make_shared<WiaDeviceObject>(device));
        });
        // ShowAcquireImage(DeviceType, Intent, Bias, FormatID, AlwaysSelectDevice, UseCommonUI, CancelError)
        Method(QStringLiteral("ShowAcquireImage"), AnyCount, [](Args& a) {
            const QString formatId = a.size() > 3 && !a[3].isEmpty() ? a[3].toString() : QString();
            // A cancelled choice arrives as an empty device name, so it takes the same cancel path
            // inside AcquireImage as a cancelled scan.
            return AcquireImage(ChooseDevice(Flag(a, 4)), formatId, Flag(a, 6));
        });
    }
};

class WiaDeviceInfos : public DispatchObject {
public:
    explicit WiaDeviceInfos(QStringList devices)
        : DispatchObject(QStringLiteral("WIA.DeviceInfos")), devices_(std::move(devices))
    {
        Property(QStringLiteral("Count"), [this] { return Variant(int32_t(devices_.size())); });
        Method(QStringLiteral("Item"), 1, [this](Args& a) {
            const int i = a[0].toInt32();
            // Indexes start at 1: with two devices Item(2) gives devices_[1], while 0 and 3 raise
            // DISP_E_BADINDEX.
            if (i < 1 || i > devices_.size())
                throw Error(DISP_E_BADINDEX, QStringLiteral("No such device"));
            return Variant(std::make_shared<WiaDeviceObject>(devices_[i - 1]));
        });
    }

private:
    QStringList devices_;
};

class WiaDeviceManager : public DispatchObject {
public:
    WiaDeviceManager() : DispatchObject(QStringLiteral("WIA.DeviceManager"))
    {
        Property(QStringLiteral("DeviceInfos"), [] {
            QStringList devices;
            QString error;
            // Only a failed listing raises here; unlike in Devices, an empty list is a valid
            // answer with Count 0.
            if (!os::CurrentImageSource().ListDevices(devices, error))
                throw Error(E_FAIL, error);
            return Variant(std::make_shared<WiaDeviceInfos>(devices));
        });
    }
};

} // namespace

void RegisterWiaScanning(WiaScanUi ui)
{
    {
        QMutexLocker lock(&stateLock);
        installedUi = std::move(ui);
    }
    RegisterClass(QStringLiteral("WIA.CommonDialog"), QUuid(QStringLiteral("{850D1D11-70F3-4BE5-9A11-77AA6B2BB201}")),
                  [] { return std::make_shared<WiaCommonDialog>(); });
    RegisterClass(QStringLiteral("WIA.DeviceManager"), QUuid(QStringLiteral("{E1C5D730-7E97-4D8A-9E42-BBAE87C2059F}")),
                  [] { return std::make_shared<WiaDeviceManager>(); });
}

QString WiaChosenDevice()
{
    QMutexLocker lock(&stateLock);
    return chosenDevice;
}

void ResetWiaChosenDevice()
{
    QMutexLocker lock(&stateLock);
    chosenDevice.clear();
}

} // namespace automation
