// The program's one translation object and the message lookup that every user-visible message goes through.
#pragma once

#include "core/widgets/Lang.h"

// Created on first use (before any window), without an owner: no language file, separator ";",
// every key of "Translations" applied, missing message keys not added. Each form shown is translated.
TLanguage& GlobalLanguage();

// The text of the key in the language file's "Messages" ("#13"/"#10" made CR/LF), else the default;
// when both are empty, the key without a leading "msg".
QString TranslateMsg(const QString& key, const QString& defaultText);
