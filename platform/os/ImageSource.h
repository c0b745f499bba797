// The scanners of the system's image acquisition: a seam that lists the devices and scans one page into
// a TIFF file. The real source runs SANE's scanimage through the process runner; tests install a
// scripted one.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace os {

struct ScanRequest {
    QString device;
    QString mode = QStringLiteral("Color"); // as the device names it: "Color", "Gray", "Lineart"
    int dpi = 300;
    QString outputFile; // the TIFF to write; the caller picks a private name
};

struct ScanResult {
    enum class Outcome { Done, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    QString error; // for Failed: what went wrong, for a person to read
};

class ImageSource {
public:
    virtual ~ImageSource() = default;
    // The devices; false with the reason when they cannot be listed. No device is not a failure.
    virtual bool ListDevices(QStringList& devices, QString& error) = 0;
    // The modes a device offers, its own names; empty when it says nothing.
    virtual QStringList Modes(const QString& device) = 0;
    // Scans one page; `cancelled` is polled meanwhile and stops the scan. Done only when the output
    // file exists and reads whole; otherwise no output file is left.
    virtual ScanResult Scan(const ScanRequest& request, const std::function<bool()>& cancelled) = 0;
};

// SANE's scanimage (Debian sane-utils), found as the runner finds tools; a scan may take 10 minutes.
class SaneImageSource : public ImageSource {
public:
    bool ListDevices(QStringList& devices, QString& error) override;
    QStringList Modes(const QString& device) override;
    ScanResult Scan(const ScanRequest& request, const std::function<bool()>& cancelled) override;
};

// Whether the file is a TIFF whose every strip or tile of the first image decodes.
bool TiffReadsWhole(const QString& fileName);

// Texts of the failures that a person sees.
QString NoScannerFoundText();
QString ScanToolMissingText();

// The source in use; SetImageSource(nullptr) puts the real one back. Answers the previous one.
ImageSource& CurrentImageSource();
ImageSource* SetImageSource(ImageSource* source);

} // namespace os
