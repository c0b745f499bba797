// The program's one translation object, which serves the message lookup (core/MessageText.h).
#pragma once

#include "core/MessageText.h"
#include "core/widgets/Lang.h"

// Created on first use (before any window), without an owner: no language file, separator ";",
// every key of "Translations" applied, missing message keys not added. Each form shown is translated,
// and TranslateMsg looks its keys up here from then on.
TLanguage& GlobalLanguage();

// The object exists before the first window in every program that uses it, so that every form shown is
// translated.
inline const bool kGlobalLanguageCreated = (GlobalLanguage(), true);
