/*
 * Sets up the shared translator once, inside a function-local static; both hooks fetch it again
 * through GlobalLanguage() when they fire instead of holding the pointer.
 */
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
        SetMessageTranslator([](const QString& key, const QString& defaultText) {
            return GlobalLanguage().TranslateUserMessage2(key, defaultText);
        });
        return l;
    }();
    return *language;
}
