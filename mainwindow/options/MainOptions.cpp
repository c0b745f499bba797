#include "mainwindow/options/MainOptions.h"

#include "core/AppIniFile.h"
#include "core/IniFile.h"

#include <QFileInfo>

namespace {

const QString kOptions = QStringLiteral("options");

} // namespace

TMainOptions ReadMainOptions()
{
    TAppIniBracket bracket;
    TMainOptions o;
    const auto readBool = [&](const char* key, bool def) { return AppIniReadBool(kOptions, QLatin1String(key), def); };
    const auto readInt = [&](const char* key, int def) { return AppIniReadInteger(kOptions, QLatin1String(key), def); };
    o.ShowRasterEditingWarnings = readBool("ShowRasterEditingWarnings", true);
    o.EditReplaceOriginalFile = readBool("EditReplaceOriginalFile", true);
    o.autoinvras = readBool("autoinvras", true);
    o.AutoReadCP = readInt("AutoReadCP", 2);
    o.ResizeAfterCrop = readBool("ResizeAfterCrop", false);
    o.AutoSaveGeoRef = readBool("AutoSaveGeoRef", false);
    o.AutoSaveReport = readBool("AutoSaveReport", false);
    o.ReadCPElmMode = readInt("ReadCPElmMode", 1);
    o.ReadCPTextsFormats = readInt("ReadCPTextsFormats", 0);
    o.ReadCPUseLastEditingLayer = readBool("ReadCPUseLastEditingLayer", true);
    o.ReadCPIgnorePoinstOutsideRaster = readBool("ReadCPIgnorePoinstOutsideRaster", true);
    o.ReadCPFirstAtRaster = readBool("ReadCPFirstAtRaster", true);
    o.ReadCPClearTableBefore = readBool("ReadCPClearTableBefore", true);
    o.DefaultTIFFCompressionMono = readInt("DefaultTIFFCompressionMono", 5);
    o.DefaultTIFFCompressionColor = readInt("DefaultTIFFCompressionColor", 1);
    o.DefaultJPEGQuality = readInt("DefaultJPEGQuality", 40);
    o.UseDefaultImageSetup = readBool("UseDefaultImageSetup", true);
    o.EnableFastC = readBool("EnableFastC", true);
    o.ExternalEditType = readInt("ExternalEditType", 0);
    o.ExternalEditPath = AppIniReadString(kOptions, QStringLiteral("ExternalEditPath"), QString());
    if (!QFileInfo(o.ExternalEditPath).isFile())
        o.ExternalEditType = 0;
    o.MapScaleDenominator = readInt("MapScaleDenominator", 1000);
    o.ClassicSheetsmith = readBool("ClassicSheetsmith", false);
    return o;
}

void WriteMainOptions(const TMainOptions& o)
{
    // All options in one write: a failure leaves the old options whole.
    TVtIniBuilder ini;
    const auto writeBool = [&](const char* key, bool v) { ini.WriteBool(kOptions, QLatin1String(key), v); };
    const auto writeInt = [&](const char* key, int v) { ini.WriteInteger(kOptions, QLatin1String(key), v); };
    writeBool("ShowRasterEditingWarnings", o.ShowRasterEditingWarnings);
    writeBool("EditReplaceOriginalFile", o.EditReplaceOriginalFile);
    writeBool("autoinvras", o.autoinvras);
    writeBool("EnableFastC", o.EnableFastC);
    writeBool("ResizeAfterCrop", o.ResizeAfterCrop);
    writeBool("AutoSaveGeoRef", o.AutoSaveGeoRef);
    writeInt("AutoReadCP", o.AutoReadCP);
    writeInt("ReadCPElmMode", o.ReadCPElmMode);
    writeInt("ReadCPTextsFormats", o.ReadCPTextsFormats);
    writeBool("ReadCPUseLastEditingLayer", o.ReadCPUseLastEditingLayer);
    writeBool("ReadCPIgnorePoinstOutsideRaster", o.ReadCPIgnorePoinstOutsideRaster);
    writeBool("ReadCPFirstAtRaster", o.ReadCPFirstAtRaster);
    writeBool("ReadCPClearTableBefore", o.ReadCPClearTableBefore);
    writeInt("DefaultTIFFCompressionMono", o.DefaultTIFFCompressionMono);
    writeInt("DefaultTIFFCompressionColor", o.DefaultTIFFCompressionColor);
    writeInt("DefaultJPEGQuality", o.DefaultJPEGQuality);
    writeBool("UseDefaultImageSetup", o.UseDefaultImageSetup);
    writeInt("ExternalEditType", o.ExternalEditType);
    ini.WriteString(kOptions, QStringLiteral("ExternalEditPath"), o.ExternalEditPath);
    writeBool("ClassicSheetsmith", o.ClassicSheetsmith);
    writeBool("AutoSaveReport", o.AutoSaveReport);
    const TAppIniBracket bracket;
    (*bracket).Write(ini);
}

bool IsExternalEditorProgram(const QString& path)
{
    const QFileInfo file(path);
    return !path.isEmpty() && file.isFile() && file.isExecutable();
}
