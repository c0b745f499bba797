#include "cadlink/CadMessages.h"

#include "core/widgets/VtLang.h"
#include "platform/ui/DialogService.h"

void ShowCadWarning(const QString& key, const QString& defaultText)
{
    ui::MessageDlg(TranslateMsg(key, defaultText), ui::MsgDlgType::Warning, ui::mbOK);
}
