// The program-wide options of section "options": their values while the program runs, read at start
// and written back by the options dialog.
#pragma once

#include <QString>

struct TMainOptions {
    bool ShowRasterEditingWarnings = true;
    bool EditReplaceOriginalFile = true;
    bool autoinvras = true;
    int AutoReadCP = 2;
    bool ResizeAfterCrop = false;
    bool AutoSaveGeoRef = false;
    bool AutoSaveReport = false;
    int ReadCPElmMode = 1;
    int ReadCPTextsFormats = 0;
    bool ReadCPUseLastEditingLayer = true;
    bool ReadCPIgnorePoinstOutsideRaster = true;
    bool ReadCPFirstAtRaster = true;
    bool ReadCPClearTableBefore = true;
    int DefaultTIFFCompressionMono = 5;
    int DefaultTIFFCompressionColor = 1;
    int DefaultJPEGQuality = 40;
    bool UseDefaultImageSetup = true;
    bool EnableFastC = true;
    int ExternalEditType = 0;
    QString ExternalEditPath;
    int MapScaleDenominator = 1000;
    bool ClassicSheetsmith = false;
};

// Reads every option with its default; the own editor falls back to Paint (0) when its file is missing.
TMainOptions ReadMainOptions();
// Writes the 21 keys that the options dialog edits, in one opening of the settings file (raises the
// settings file's exception when it cannot be written).
void WriteMainOptions(const TMainOptions& options);

// Whether the path names a program that can serve as the own external editor: an existing executable file.
bool IsExternalEditorProgram(const QString& path);
