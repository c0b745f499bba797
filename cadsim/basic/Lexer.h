// Splits MicroStation BASIC source into tokens: names (with their type suffix), numbers (with theirs),
// texts, operators and line ends. Case is kept; blanks and tabs are free; " _" at a line's end
// continues it; "'" and Rem start a comment.
#pragma once

#include <QString>
#include <vector>

namespace cadsim::basic {

struct Token {
    enum class Kind { Name, Number, Text, Op, EndOfLine, EndOfFile };
    Kind kind = Kind::EndOfFile;
    QString text;      // a name without its suffix, a text's contents, an operator
    QChar suffix;      // % & ! # $ after a name or number, else null
    double number = 0;
    bool whole = false; // a number written without a point or exponent
    int line = 1;
};

struct CompileError {
    int line = 0;
    QString text;
};

// The tokens of the source, ending with EndOfFile; false and the error for a character BASIC has no use for.
bool Tokenize(const QString& source, std::vector<Token>& tokens, CompileError& error);

} // namespace cadsim::basic
