#include "cadlink/CadMessages.h"
#include "cadlink/CadLinkUi.h"


void ShowCadWarning(const QString& key, const QString& defaultText)
{
    linkui::MessageDlg(TranslateMsg(key, defaultText), linkui::MsgDlgType::Warning, linkui::mbOK);
}
