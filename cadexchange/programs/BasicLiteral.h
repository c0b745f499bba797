// Texts written into generated MicroStation BASIC programs.
#pragma once

#include <QString>

// The text as one BASIC string literal: enclosed in double quotes, each quote doubled, and each line
// end (CR, LF) a blank, since a literal cannot span lines.
QString BasicLiteral(const QString& text);
