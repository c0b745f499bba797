// What the image converter needs of neighbouring units, each behind one function: the please-wait panel,
// the error box, message texts, the settings file and temporary files.
#pragma once

#include <QString>
#include <functional>

// The please-wait panel: show with a text, hide. Installed by the user interface (none until then).
void SetSmallMessageHandlers(std::function<void(const QString&)> show, std::function<void()> hide);

// The error box and the message lookup, installed by the user interface (InstallImgCvtUiHooks in
// core/widgets). Until then an error is only logged and a text is its default.
void SetImgCvtUiHandlers(std::function<bool(const QString&)> errorBox,
                         std::function<QString(const QString&, const QString&)> text);

// Shows the converter's please-wait text for its lifetime, only when created on the main thread.
class ImgCvtPleaseWait {
public:
    ImgCvtPleaseWait();
    ~ImgCvtPleaseWait();
    ImgCvtPleaseWait(const ImgCvtPleaseWait&) = delete;
    ImgCvtPleaseWait& operator=(const ImgCvtPleaseWait&) = delete;

private:
    bool shown_ = false;
};

// The converter's error box with an OK button; the text also goes to the debug log. On any other
// thread than the main one the log is all. Answers whether the box was shown.
bool ImgCvtErrorBox(const QString& text);

// A message text by key with its Polish default.
QString ImgCvtText(const QString& key, const QString& defaultText);

// Values of the settings file: the default when the file cannot be read; a write that fails is logged
// and answers false.
bool ImgCvtReadBool(const QString& section, const QString& key, bool defaultValue);
int ImgCvtReadInteger(const QString& section, const QString& key, int defaultValue);
bool ImgCvtWriteInteger(const QString& section, const QString& key, int value);
bool ImgCvtWriteBool(const QString& section, const QString& key, bool value);

// A temporary file UniqueTempFileName + "." + extension, deleted with the object (the name without
// extension stays reserved as long). With create false only the name is reserved, for writers that
// want to make the file themselves.
class ImgCvtScratchFile {
public:
    explicit ImgCvtScratchFile(const QString& extension, bool create = true);
    ~ImgCvtScratchFile();
    ImgCvtScratchFile(const ImgCvtScratchFile&) = delete;
    ImgCvtScratchFile& operator=(const ImgCvtScratchFile&) = delete;
    // Empty when no name could be made.
    const QString& path() const { return path_; }

private:
    QString base_, path_;
};
