/*
 * The keyed overload translates first, then calls the plain one, so both reach ui::MessageDlg by
 * the same path.
 */
#include "calibration/run/CalMessages.h"

#include "core/widgets/VtLang.h"

int ShowCalMessage(const QString& text, ui::MsgDlgType type, ui::MsgDlgButtons buttons)
{
    return ui::MessageDlg(text, type, buttons);
}

int ShowCalMessage(const QString& key, const QString& defaultText, ui::MsgDlgType type, ui::MsgDlgButtons buttons)
{
    return ShowCalMessage(TranslateMsg(key, defaultText), type, buttons);
}
