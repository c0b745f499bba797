// The lookup that every user-visible message goes through. The language of the user interface installs
// its translator (core/widgets/VtLang.h); until then each key gives its default text.
#pragma once

#include <QString>

#include <initializer_list>

// The text of the key in the language file's "Messages" ("#13"/"#10" made CR/LF), else the default;
// when both are empty, the key without a leading "msg".
QString TranslateMsg(const QString& key, const QString& defaultText);

// The translator: the text of a key in the language file, else the default, "#13"/"#10" made CR/LF.
using MessageTranslator = QString (*)(const QString& key, const QString& defaultText);
// Installs the translator for the rest of the run (nullptr: the defaults again).
void SetMessageTranslator(MessageTranslator translator);

// The message with its "%s" filled in turn by the values in one pass, so that a value's own "%s" stays
// as it is; once the values run out, the last one fills the rest ("%s" everywhere for a single value).
QString FilledMessage(QString text, std::initializer_list<QString> values);
