// Text kept on one line of a line-based file (settings, control-point files, the registry store),
// whatever it holds. A character that would end the line or not survive the file's UTF-8 (a C0 or C1
// control character, DEL, a line or paragraph separator, half of a surrogate pair) is written as an
// escape inside double quotes: \\ \" \r \n \t, and \uXXXX for the others.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace os {

// Whether the text holds a character that a line cannot keep as it is.
bool BreaksLine(QStringView text);

// The text in double quotes, with the escapes above for such characters and for those of `also`.
QString QuoteText(QStringView text, QStringView also = {});
// The text of a quoted form; nothing when the form is not one QuoteText makes (an unknown escape, no
// closing quote). Characters that need no escape are taken as they stand.
std::optional<QString> UnquoteText(QStringView quoted);

// Where a text stands in a "[section]" or "key=value" line, which decides what else it must not hold:
// a key no "=" and no leading "[" or ";", a section name no "]".
enum class LineField { Value, Key, Section };

// A text in the form its line stores it. A text that the line can keep is stored as it is, byte for
// byte; any other is stored as a backslash followed by its quoted form, as \"C:\\maps\n[Updates]".
// A backslash and a quote cannot start a Windows path, so plain values stored before (C:\new\tab)
// read as they always did. The reader takes a stored text for this form only when it is exactly what
// the writer would make (the text it stands for needs it), and the writer escapes a plain text that
// has that very shape, so that every text reads back unchanged.
QString ToLineText(QStringView text, LineField field);
// The text a stored text stands for: the escaped form undone, anything else as it stands.
QString FromLineText(QStringView stored, LineField field);

} // namespace os
