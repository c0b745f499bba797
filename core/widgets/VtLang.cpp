#include "core/widgets/VtLang.h"

#include "platform/ui/Component.h"

TLanguage& GlobalLanguage()
{
    static TLanguage* language = [] {
        auto* l = new TLanguage(nullptr);
        l->SetUseProperties(false);
        l->SetCreateEmptyMessagesKeys(false);
        l->SetSeparator(QStringLiteral(";"));
        ui::SetFormShownHook([](QWidget*) { GlobalLanguage().Translate(); });
        return l;
    }();
    return *language;
}

QString TranslateMsg(const QString& key, const QString& defaultText)
{
    const QString text = GlobalLanguage().TranslateUserMessage2(key, defaultText);
    if (!text.isEmpty())
        return text;
    return key.startsWith(QLatin1String("msg")) ? key.mid(3) : key;
}

namespace {
// The global object exists before the first window, so that every form shown is translated.
[[maybe_unused]] const bool kGlobalLanguageCreated = (GlobalLanguage(), true);
} // namespace
