// AutoLISP's reader: symbols without case, strings with \" \\ \n \r \t \e and octal escapes, integers,
// reals, quote, dotted pairs, nil, comments (";" to the line end, ";| ... |;").
#pragma once

#include "cadsim/lisp/Value.h"

#include <functional>

namespace cadsim::lisp {

class Reader {
public:
    // Interns a symbol by its upper-cased name.
    using Intern = std::function<Value(const QString& upperName)>;

    Reader(const QString& text, Intern intern) : text_(text), intern_(std::move(intern)) {}
    // The next form; false at the end of the text. Throws LispError on malformed input.
    bool Next(Value& form);
    // Whether only blanks and comments remain.
    bool AtEnd();

private:
    void SkipBlanks();
    Value Atom();
    QString String();

    const QString& text_;
    qsizetype pos_ = 0;
    Intern intern_;
};

// Whether the text, from its first "(", closes every parenthesis it opens (outside strings and comments);
// the command line uses it to know when an expression typed over several lines is complete. `end`
// receives the position after the closing parenthesis.
bool ExpressionComplete(const QString& text, qsizetype& end);

} // namespace cadsim::lisp
