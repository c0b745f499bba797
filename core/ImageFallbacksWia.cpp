// The conversion through the image-acquisition automation, its code tables, and the mode and library
// registration decided at program start.
#include "core/MessageText.h"
#include "core/ImageFallbacks.h"

#include "core/AppIniFile.h"
#include "core/FreeImageRegisterFormat.h"
#include "core/ImageHeaders.h"
#include "core/LibTiff.h"
#include "core/VTimgcvtHooks.h"
#include "core/vtDebug.h"
#include "platform/os/SafeSave.h"
#include "platform/os/WiaImage.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <charconv>
#include <stdexcept>

namespace {

// Section of the settings file that holds both the message count and the WinXPmode key used below.
const QString kSection = QStringLiteral("image_converter");

// The match is exact and expects the dot and upper case: ".JPG" finds a format, while ".JPEG" or
// ".TIFF" gives an empty string, which ConvertImageWia answers with WiaBadTarget.
QString WiaFormatId(const QString& upperExtension)
{
    const std::pair<const char*, const char*> formats[] = {
        {".BMP", os::WiaFormatBmp}, {".PNG", os::WiaFormatPng}, {".GIF", os::WiaFormatGif},
        {".JPG", os::WiaFormatJpeg}, {".TIF", os::WiaFormatTiff},
    };
    for (const auto& [ext, id] : formats)
        if (upperExtension == QLatin1String(ext))
            return QString::fromLatin1(id);
    return {};
}

// Turns an exception from CreateImageFile into a log line and a null pointer, so that
// ConvertImageWia can simply test the result, once before and once after it registers the library.
std::unique_ptr<os::WiaImageFile> NewImageFile(os::WiaAutomation& wia)
{
    try {
        return wia.CreateImageFile();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("ConvertImageWia: no image file object: %1").arg(QString::fromLocal8Bit(e.what())));
        return nullptr;
    }
}

// The missing-library message, shown at most six times over all runs.
void ReportMissingLibrary()
{
    const int shown = ImgCvtReadInteger(kSection, QStringLiteral("wiaerrmsgcount"), 0);
    if (shown > 5) {
        DebugLog(QStringLiteral("ConvertImageWia: the automation library is missing"));
        return;
    }
    QString text = ImgCvtText(QStringLiteral("VtImgCvtMsg4"),
                              QStringLiteral("Nie znaleziono pliku Wiaaut.dll, co może powodować problemy z niektórymi "
                                             "formatami plików graficznych. Ponowne zainstalowanie programu %s może "
                                             "rozwiązać ten problem."));
    text = FilledMessage(text, {QGuiApplication::applicationDisplayName()});
    // The count rises only when ImgCvtErrorBox answers true; a call answered with false does not
    // use up one of the six.
    if (ImgCvtErrorBox(text))
        ImgCvtWriteInteger(kSection, QStringLiteral("wiaerrmsgcount"), shown + 1);
}

} // namespace

// Codes that share a name cannot be told apart afterwards: 5, 6 and 8 all give CCITT4. A code
// outside the list, such as 1, becomes Uncompressed.
QString WiaCompressionName(int code)
{
    switch (code) {
    case 2: return QStringLiteral("CCITT3");
    case 3:
    case 4: return QStringLiteral("RLE");
    case 5:
    case 6:
    case 8: return QStringLiteral("CCITT4");
    case 9: return QStringLiteral("LZW");
    default: return QStringLiteral("Uncompressed");
    }
}

// Maps the decimal text of the Compression property to the codes that WiaCompressionName takes:
// "3" gives 2, which that function names CCITT3, and "5" gives 9, which it names LZW. An unlisted
// number gives -1, the value ConvertImageWia also stores for a source that is not a TIFF.
int CompressionFromWia(const QString& text)
{
    const QByteArray digits = text.trimmed().toLatin1();
    int value = 0;
    // from_chars stops at the first character it cannot use, so the end of the text must be
    // reached as well: "5x" parses as 5 and is still rejected. A number too large for int sets the
    // error.
    const auto [end, error] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    if (digits.isEmpty() || error != std::errc() || end != digits.constData() + digits.size())
        throw std::invalid_argument("'" + text.toStdString() + "' is not a valid integer value");
    switch (value) {
    case 1: return 1;
    case 2: return 4;
    case 3: return 2;
    case 4: return 5;
    case 5: return 9;
    case -32763: return 4;
    default: return -1;
    }
}

// WinXPmode picks the library, so the mode has to be set before this call, as InitImageFallbacks
// does.
bool RegisterWiaLibrary()
{
    return os::CurrentWia().RegisterLibrary(ImageConverterSettings.WinXPmode ? QStringLiteral("wiaaut.dll")
                                                                            : QStringLiteral("imgedit.ocx"));
}

// An empty target asks only for the source's details: the file is loaded, sourceInfo is filled and
// Done is returned without a conversion. With a target, gaps in targetInfo are filled in place,
// and both structures keep those changes even when a later step fails. Loading, setting up and
// converting have separate failure codes.
int ImageFallbacks::ConvertImageWia(const QString& source, const QString& target, TIMG_FILE_INFO& sourceInfo,
                                    TIMG_FILE_INFO& targetInfo)
{
    const QString targetExt = QLatin1Char('.') + QFileInfo(target).suffix().toUpper();
    const QString formatId = target.isEmpty() ? QString() : WiaFormatId(targetExt);
    if (!target.isEmpty() && formatId.isEmpty())
        return imgcvt::WiaBadTarget;

    // The automation decodes the source at once where it cannot read its header alone.
    if (!DeclaredImageMayBeLoaded(source))
        return imgcvt::WiaLoadFailed;
    SilenceLibTiff();
    os::WiaAutomation& wia = os::CurrentWia();
    std::unique_ptr<os::WiaImageFile> image = NewImageFile(wia);
    if (!image) {
        // Without an installed library, registering cannot help, so the user is told. Otherwise
        // the library is registered once and the object requested again; a second failure ends the
        // call.
        if (!wia.LibraryInstalled()) {
            ReportMissingLibrary();
            return imgcvt::WiaMissing;
        }
        RegisterWiaLibrary();
        image = NewImageFile(wia);
        if (!image)
            return imgcvt::WiaSetupFailed;
    }

    try {
        image->LoadFile(source);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("ConvertImageWia %1: %2").arg(source, QString::fromLocal8Bit(e.what())));
        return imgcvt::WiaLoadFailed;
    }

    // Declared outside the try blocks because the next one fills it and the last one applies it.
    std::unique_ptr<os::WiaImageProcess> process;
    try {
        // The image's resolution is read only when both values are -1; if the caller has set
        // either one, both stay as they are.
        if (sourceInfo.Xdpi == -1 && sourceInfo.Ydpi == -1) {
            sourceInfo.Xdpi = image->HorizontalResolution();
            sourceInfo.Ydpi = image->VerticalResolution();
        }
        const QString sourceExt = QFileInfo(source).suffix().toUpper();
        // A text that is not a number makes CompressionFromWia throw, which ends here as
        // WiaSetupFailed, even when only the details were asked for.
        sourceInfo.Compression = sourceExt == QLatin1String("TIF") || sourceExt == QLatin1String("TIFF")
                                     ? CompressionFromWia(image->Property(QStringLiteral("Compression")))
                                     : -1;
        if (target.isEmpty())
            return imgcvt::Done;

        // Values the caller left open follow the source: a target Xdpi of 0 with a source of 300
        // becomes 300. Compression 0 is not replaced, since only negative values count as open
        // there.
        if (targetInfo.Xdpi <= 0)
            targetInfo.Xdpi = sourceInfo.Xdpi;
        if (targetInfo.Ydpi <= 0)
            targetInfo.Ydpi = sourceInfo.Ydpi;
        if (targetInfo.Compression < 0)
            targetInfo.Compression = sourceInfo.Compression;
        if (targetInfo.JPEGQuality < 0)
            targetInfo.JPEGQuality = sourceInfo.JPEGQuality;

        process = wia.CreateImageProcess();
        if (!process)
            throw os::WiaError("no image process object");
        const int filter = process->AddFilter(process->FilterId(QStringLiteral("Convert")));
        process->SetFilterProperty(filter, QStringLiteral("FormatID"), formatId);
        const TImageConverterSettings& settings = ImageConverterSettings;
        // LZW is the filter's own default: no property for it.
        if (targetExt == QLatin1String(".TIF") && targetInfo.Compression != 9) {
            // Compression can still be -1 here when the source had none to offer. That and 0 fall
            // back to the settings, where a one-bit image takes the mono default and other depths
            // the colour one.
            const int code = targetInfo.Compression > 0 ? targetInfo.Compression
                             : image->PixelDepth() == 1 ? settings.DefaultTIFFCompressionMono
                                                        : settings.DefaultTIFFCompressionColor;
            process->SetFilterProperty(filter, QStringLiteral("Compression"), WiaCompressionName(code));
        }
        if (targetExt == QLatin1String(".JPG"))
            process->SetFilterProperty(
                filter, QStringLiteral("Quality"),
                QString::number(targetInfo.JPEGQuality > 0 ? targetInfo.JPEGQuality : settings.DefaultJPEGQuality));
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("ConvertImageWia %1: %2").arg(source, QString::fromLocal8Bit(e.what())));
        return imgcvt::WiaSetupFailed;
    }

    try {
        const std::unique_ptr<os::WiaImageFile> converted = process->Apply(*image);
        if (!converted)
            throw os::WiaError("the conversion gave no image");
        // The target is replaced only by a complete file.
        QString error;
        // The callback answers true whenever SaveFile returns, so a failed save has to show itself
        // as an exception.
        const bool saved = os::SaveThroughTempFile(
            target,
            [&](const QString& temp) {
                converted->SaveFile(temp);
                return true;
            },
            &error, QLatin1Char('.') + QFileInfo(target).suffix());
        if (!saved)
            throw os::WiaError(error.toStdString());
        return imgcvt::Done;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("ConvertImageWia %1 -> %2: %3").arg(source, target, QString::fromLocal8Bit(e.what())));
        return imgcvt::WiaConvertFailed;
    }
}

void InitImageFallbacks()
{
    // The automation stand-in is always there.
    ImageConverterSettings.WinXPmode = true;
    // A missing key reads as 2, so a first run registers the library. Storing 3 at once keeps the
    // next start from doing it again, even if this run ends before FinishImageFallbacks.
    if (ImgCvtReadInteger(kSection, QStringLiteral("WinXPmode"), 2) == 2) {
        ImgCvtWriteInteger(kSection, QStringLiteral("WinXPmode"), 3);
        RegisterWiaLibrary();
    }
    RegisterFreeImageFormats();
}

// Replaces a stored 2 or 3, or a missing key, with the mode itself. A stored value of 1 or less is
// left alone.
void FinishImageFallbacks()
{
    if (ImgCvtReadInteger(kSection, QStringLiteral("WinXPmode"), 2) > 1)
        ImgCvtWriteBool(kSection, QStringLiteral("WinXPmode"), ImageConverterSettings.WinXPmode);
}
