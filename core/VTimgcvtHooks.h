// What the image converter needs of neighbouring units, each behind one function: the please-wait panel,
// message texts and the settings file. Until those units are wired in, the panel shows nothing, texts are
// their defaults and settings their default values.
#pragma once

#include <QString>
#include <functional>

// The please-wait panel: show with a text, hide. Installed by the user interface.
void SetSmallMessageHandlers(std::function<void(const QString&)> show, std::function<void()> hide);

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

// A message text by key with its Polish default.
QString ImgCvtText(const QString& key, const QString& defaultText);

// A Boolean of the settings file.
bool ImgCvtReadBool(const QString& section, const QString& key, bool defaultValue);
