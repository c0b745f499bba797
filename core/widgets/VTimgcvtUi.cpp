/*
 * Hands the converter its callbacks, so that its errors appear through the dialog service and its
 * texts pass through TranslateMsg with the given default as fallback.
 */
#include "core/widgets/VTimgcvtUi.h"

#include "core/VTimgcvtHooks.h"
#include "core/widgets/SmallMessage.h"
#include "core/widgets/VtLang.h"
#include "platform/ui/DialogService.h"

void InstallImgCvtUiHooks()
{
    SetSmallMessageHandlers(ShowSmallMessage, HideSmallMessage);
    SetImgCvtUiHandlers(
        [](const QString& text) {
            ui::MessageDlg(text, ui::MsgDlgType::Error, ui::mbOK);
            return true;
        },
        [](const QString& key, const QString& defaultText) { return TranslateMsg(key, defaultText); });
}
