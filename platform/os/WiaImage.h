// Image files and the conversion filter of the system's image-acquisition automation, on FreeImage and
// libtiff: an image file loads BMP, PNG, GIF, JPEG and TIFF files, reports its resolution, pixel depth and
// properties, and saves; an image process applies the "Convert" filter, whose properties choose the target
// format, the TIFF compression and the JPEG quality. Failures raise WiaError, as automation calls do.
// The objects come from a WiaAutomation, which tests replace with a failing one.
#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

namespace os {

class WiaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Format identifiers of the conversion target.
inline constexpr const char* WiaFormatBmp = "{B96B3CAB-0728-11D3-9D7B-0000F81EF32E}";
inline constexpr const char* WiaFormatPng = "{B96B3CAF-0728-11D3-9D7B-0000F81EF32E}";
inline constexpr const char* WiaFormatGif = "{B96B3CB0-0728-11D3-9D7B-0000F81EF32E}";
inline constexpr const char* WiaFormatJpeg = "{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}";
inline constexpr const char* WiaFormatTiff = "{B96B3CB1-0728-11D3-9D7B-0000F81EF32E}";

class WiaImageFile {
public:
    virtual ~WiaImageFile() = default;
    virtual void LoadFile(const QString& fileName) = 0;
    // Writes the image in its format (the loaded file's, or the one a conversion gave it).
    virtual void SaveFile(const QString& fileName) = 0;
    // Dots per inch.
    virtual double HorizontalResolution() const = 0;
    virtual double VerticalResolution() const = 0;
    virtual int PixelDepth() const = 0;
    // The value of a property as text; raises when the image has no such property. A TIFF image has
    // "Compression": its Compression tag read as a signed 16-bit number (32773 gives "-32763").
    virtual QString Property(const QString& name) const = 0;
};

class WiaImageProcess {
public:
    virtual ~WiaImageProcess() = default;
    // The identifier of a filter by its name ("Convert"); raises for an unknown name.
    virtual QString FilterId(const QString& name) const = 0;
    // Appends the filter to the process; answers its number, from 1.
    virtual int AddFilter(const QString& filterId) = 0;
    // Properties of the "Convert" filter: "FormatID" (a format identifier), "Compression" ("Uncompressed",
    // "LZW", "RLE" for PackBits, "CCITT3", "CCITT4") and "Quality" (1..100). Raises for an unknown filter
    // number, property or value.
    virtual void SetFilterProperty(int filter, const QString& name, const QString& value) = 0;
    // A new image: the image run through the filters. Raises when a filter cannot be applied (a CCITT
    // compression of an image that is not 1-bit, no target format).
    virtual std::unique_ptr<WiaImageFile> Apply(const WiaImageFile& image) = 0;
};

class WiaAutomation {
public:
    virtual ~WiaAutomation() = default;
    // Null when the object cannot be created.
    virtual std::unique_ptr<WiaImageFile> CreateImageFile();
    virtual std::unique_ptr<WiaImageProcess> CreateImageProcess();
    // Whether the automation library is installed; this one always is.
    virtual bool LibraryInstalled() const;
    // Registers the library with the system; true when the registration was started. This one is always
    // registered: nothing to do.
    virtual bool RegisterLibrary(const QString& library);
};

// The automation in use; SetWia(nullptr) puts the real one back. Answers the previous one.
WiaAutomation& CurrentWia();
WiaAutomation* SetWia(WiaAutomation* automation);

} // namespace os
