// Messages of the calibration: the translated text of a key (with its Polish default) shown through
// the dialog service, so that batch runs answer them without waiting for a person.
#pragma once

#include "platform/ui/DialogService.h"

#include <QString>

// Shows the text and answers the modal result.
int ShowCalMessage(const QString& text, ui::MsgDlgType type, ui::MsgDlgButtons buttons);
// Shows the translated message and answers the modal result.
int ShowCalMessage(const QString& key, const QString& defaultText, ui::MsgDlgType type, ui::MsgDlgButtons buttons);
