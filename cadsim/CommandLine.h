// The command line of the AutoCAD and IntelliCAD families, behind SendCommand, RunCommand and DDE
// execute on "SYSTEM". Text comes as Windows-1250 bytes. CR, and a blank outside an expression, a quoted
// token or a text prompt, is Enter; ESC (and "^C" in the IntelliCAD family) cancels the active command;
// "(" starts an AutoLISP expression read to its closing parenthesis across lines (AutoCAD LT only inside
// its _LISP command), and "!" before a name answers with that symbol's value (both taken as text at a
// literal prompt). Commands are prompt machines that take the next tokens, and when the text has
// ended the script's typed input; anything that is no command is "Unknown command". Journal lines
// begin with "cmdline".
#pragma once

#include "cadsim/lisp/Interpreter.h"
#include "cadsim/objects/SimState.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace cadsim {

class CommandLine {
public:
    // A command waiting for its next token.
    class Prompt {
    public:
        virtual ~Prompt() = default;
        // Takes a token; true when the command has ended.
        virtual bool Take(CommandLine& line, const QString& token) = 0;
        // Whether "(" starts an expression here although the profile's command line refuses it.
        virtual bool TakesExpression() const { return false; }
        // An expression evaluated at this prompt; true when the command has ended.
        virtual bool Evaluated() { return true; }
        // Blanks belong to the token.
        virtual bool TakesText() const { return false; }
        // A quote, "(" and "!" are characters of the answer, not quoting or AutoLISP.
        virtual bool Literal() const { return false; }
    };

    CommandLine(SimState& sim, std::function<automation::ObjectPtr()> application);
    ~CommandLine();

    void Feed(const QByteArray& bytes);
    void Feed(const QString& text);
    // `command`'s tokens; none cancels.
    void FeedTokens(const QStringList& tokens);
    // EvaluateLispExpression: one text evaluated, its value as an automation value.
    Variant Evaluate(const QString& text);
    // CMDACTIVE bit 0: a command waits for input.
    bool Waiting() const { return prompt_ != nullptr || !expression_.isEmpty(); }

    lisp::Interpreter& lisp() { return *lisp_; }
    SimState& sim() { return sim_; }
    void Note(const QString& text);

private:
    void Character(QChar c, QChar next, bool& skipNext);
    void Enter();
    void Token(const QString& token);
    void Run(const QString& name);
    void Cancel();
    void EvaluateExpression();
    bool ExpressionAllowed() const;

    SimState& sim_;
    std::unique_ptr<lisp::Interpreter> lisp_;
    std::unique_ptr<Prompt> prompt_;
    QString pending_;
    bool quoted_ = false;
    bool bang_ = false; // the pending token is a symbol after "!"
    QString expression_;
    int feeding_ = 0;
};

} // namespace cadsim
