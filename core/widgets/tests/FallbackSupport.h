// Shared pieces of the tests of the conversion fallbacks: a settings file of their own, a scripted
// image-acquisition automation around the real stand-in, and small images.
#pragma once

#include "core/AppIniFile.h"
#include "core/ImageFallbacks.h"
#include "core/ImageStages.h"
#include "core/MyUtls.h"
#include "core/VTimgcvtHooks.h"
#include "platform/os/ProcessRunner.h"
#include "platform/os/WiaImage.h"
#include "platform/ui/DialogService.h"
#include "testdata/support/TestSupport.h"
#include "platform/os/TempFolder.h"

#include <QDir>

#include <gtest/gtest.h>

// The real automation, failing where the script says and recording the filter properties set.
struct ScriptedWia : os::WiaAutomation {
    // Where the automation breaks. The creation faults and FailProcess return null, while load,
    // property and apply faults throw WiaError, so both ways of failing can be tried.
    enum Fail { FailNone, FailCreateOnce, FailCreate, FailLoad, FailProperty, FailProcess, FailApply };
    // Read at the moment of each call, so a test may change it after objects have been created.
    Fail fail = FailNone;
    bool installed = true;
    int creations = 0;
    QStringList registered;
    QStringList properties; // "name=value"

    // Wraps a real image file and keeps a reference to the script, so the ScriptedWia must outlive
    // it.
    struct File : os::WiaImageFile {
        ScriptedWia& w;
        std::unique_ptr<os::WiaImageFile> inner;
        File(ScriptedWia& wia, std::unique_ptr<os::WiaImageFile> real) : w(wia), inner(std::move(real)) {}
        void LoadFile(const QString& f) override
        {
            // Thrown before the real object is touched, so nothing has been loaded.
            if (w.fail == FailLoad)
                throw os::WiaError("scripted load failure");
            inner->LoadFile(f);
        }
        void SaveFile(const QString& f) override { inner->SaveFile(f); }
        double HorizontalResolution() const override { return inner->HorizontalResolution(); }
        double VerticalResolution() const override { return inner->VerticalResolution(); }
        int PixelDepth() const override { return inner->PixelDepth(); }
        QString Property(const QString& name) const override
        {
            if (w.fail == FailProperty)
                throw os::WiaError("scripted property failure");
            return inner->Property(name);
        }
    };
    struct Process : os::WiaImageProcess {
        ScriptedWia& w;
        std::unique_ptr<os::WiaImageProcess> inner;
        Process(ScriptedWia& wia, std::unique_ptr<os::WiaImageProcess> real) : w(wia), inner(std::move(real)) {}
        QString FilterId(const QString& name) const override { return inner->FilterId(name); }
        int AddFilter(const QString& id) override { return inner->AddFilter(id); }
        void SetFilterProperty(int filter, const QString& name, const QString& value) override
        {
            // Recorded before the call is passed on, so the list also holds a property that the
            // real filter refuses.
            w.properties << name + "=" + value;
            inner->SetFilterProperty(filter, name, value);
        }
        // The real process must get the real image, so the wrapper is taken off first. The cast
        // throws std::bad_cast for an image not wrapped by File. The result is wrapped again, so
        // that load and property faults also reach images made by a filter.
        std::unique_ptr<os::WiaImageFile> Apply(const os::WiaImageFile& image) override
        {
            if (w.fail == FailApply)
                throw os::WiaError("scripted apply failure");
            return std::make_unique<File>(w, inner->Apply(*dynamic_cast<const File&>(image).inner));
        }
    };

    std::unique_ptr<os::WiaImageFile> CreateImageFile() override
    {
        // Counted before the fault is decided, so refused creations count too. With FailCreateOnce
        // the first call returns null and the second succeeds, which lets a test follow a retry.
        ++creations;
        if (fail == FailCreate || (fail == FailCreateOnce && creations == 1))
            return nullptr;
        return std::make_unique<File>(*this, os::WiaAutomation::CreateImageFile());
    }
    std::unique_ptr<os::WiaImageProcess> CreateImageProcess() override
    {
        if (fail == FailProcess)
            return nullptr;
        return std::make_unique<Process>(*this, os::WiaAutomation::CreateImageProcess());
    }
    bool LibraryInstalled() const override { return installed; }
    // Notes the library and reports success, but leaves installed as it was; a test that needs the
    // change sets it itself.
    bool RegisterLibrary(const QString& library) override
    {
        registered << library;
        return true;
    }
};

// A program in <tree>/bin with its settings file beside it; the real fallbacks with a scripted automation.
class FallbackTest : public ::testing::Test {
protected:
    // The settings file is written before the program path points to its folder, and settings
    // opened earlier are closed after that. The converter settings were already saved by the
    // initializer of saved, so changing WinXPmode here does not spoil the copy.
    void SetUp() override
    {
        tree.write("bin/Sheetsmith.ini", "");
        SetAppProgramPath(tree.file("bin/Sheetsmith"));
        CloseAppIni();
        os::SetToolFolder(QString());
        os::SetWia(&wia);
        ImageConverterSettings.WinXPmode = true;
    }
    void TearDown() override
    {
        // The automation and the stages are taken out before the members are destroyed, so that no
        // global pointer is left to an object of a finished test.
        os::SetWia(nullptr);
        SetImageStages(nullptr);
        os::SetToolFolder(QString());
        CloseAppIni();
        SetAppProgramPath(QString());
        ImageConverterSettings = saved;
    }
    // The default tells a key that is absent from one stored with an empty text.
    QString Setting(const QString& key) { return AppIniReadString("image_converter", key, "<none>"); }
    // Files left in the private temporary folder.
    QStringList TempLeftovers() { return QDir(os::PrivateTempDir()).entryList(QDir::Files | QDir::Hidden); }

    // Declared first and so destroyed last, after the objects that may work with files in it.
    testsupport::TempTree tree;
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy scopedDialogs{dialogs};
    TImageConverterSettings saved = ImageConverterSettings;
    ScriptedWia wia;
    ImageFallbacks fallbacks;
};

// A bitmap with a pattern of up to four colours.
inline Bitmap Pattern(int bits, int w = 7, int h = 5)
{
    Bitmap b(w, h, bits);
    // The first two are black and white, so the indexes 0 and 1 used for 1-bit images fall within
    // the same table as the others.
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 40, 10), qRgb(16, 120, 240)};
    if (bits == 8)
        for (int i = 0; i < 4; ++i)
            b.SetPaletteColor(i, colours[i]);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbours in a row and in a column differ, so a shifted or flipped image is
            // noticed. At x = 2, y = 1 the sum is 7, giving colour 3, or 1 in a 1-bit image.
            const int k = (x * 3 + y) % (bits == 1 ? 2 : 4);
            // Up to 8 bits the pixel holds the palette index itself; deeper images need the colour
            // turned into their own pixel value.
            b.SetPixel(x, y, bits <= 8 ? uint32_t(k) : b.ValueForColor(colours[k]));
        }
    return b;
}

// Compares the colours and not the stored values, so images of different depth can be equal. The
// sizes are compared first, which keeps the loops inside both images.
inline bool SamePixels(const Bitmap& a, const Bitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.PixelColor(x, y) != b.PixelColor(x, y))
                return false;
    return true;
}
