#include "cadsim/CommandLine.h"

#include "cadsim/AcadCommands.h"

#include "cadsim/lisp/Printer.h"
#include "cadsim/lisp/Reader.h"
#include "cadsim/objects/Macros.h"
#include "cadsim/model/Journal.h"
#include "cadsim/model/Views.h"
#include "platform/os/TextCodec.h"

#include <utility>

namespace cadsim {

namespace {

// An expression typed over more characters than this is dropped as a runaway.
constexpr qsizetype kMaxExpression = 4 * 1024 * 1024;

// A prompt that runs a VBA step on the macro projects with the next token.
class VbaPrompt final : public CommandLine::Prompt {
public:
    enum class Step { Run, Load, Unload };
    explicit VbaPrompt(Step step) : step_(step) {}
    bool TakesText() const override { return true; }
    bool Take(CommandLine& line, const QString& token) override
    {
        try {
            if (step_ == Step::Run)
                RunMacro(line.sim(), token);
            else if (step_ == Step::Load)
                LoadProject(line.sim(), token);
            else
                UnloadProject(line.sim(), token);
        } catch (const automation::Error& e) {
            line.Note(e.text());
        }
        return true;
    }

private:
    Step step_;
};

// AutoCAD LT's _LISP: one expression, then the command waits until Escape ends it.
class LispPrompt final : public CommandLine::Prompt {
public:
    bool TakesExpression() const override { return !evaluated_; }
    bool Evaluated() override
    {
        evaluated_ = true;
        return false;
    }
    bool Take(CommandLine&, const QString&) override { return false; }

private:
    bool evaluated_ = false;
};

// nanoCAD's LSP: option "E" takes an expression, or a C: name, which it runs.
class LspPrompt final : public CommandLine::Prompt {
public:
    bool TakesExpression() const override { return expression_; }
    bool Take(CommandLine& line, const QString& token) override
    {
        if (!expression_) {
            expression_ = token.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0;
            return !expression_;
        }
        QString name = token;
        if (name.startsWith(QLatin1String("C:"), Qt::CaseInsensitive))
            name = name.mid(2);
        if (!line.lisp().RunCommandFunction(name))
            line.Note(QStringLiteral("no function definition: C:") + name.toUpper());
        return true;
    }

private:
    bool expression_ = false;
};

// ZOOM with the options Center (a point, then Enter or a height) and Window (two corners).
class ZoomPrompt final : public CommandLine::Prompt {
public:
    bool Take(CommandLine& line, const QString& token) override
    {
        if (option_.isEmpty()) {
            option_ = token.toUpper().remove(QLatin1Char('_'));
            return option_ != QLatin1String("C") && option_ != QLatin1String("W");
        }
        const QStringList c = token.split(QLatin1Char(','));
        Document* d = line.sim().drawing.Active();
        if (option_ == QLatin1String("C") && !points_.empty()) {
            bool ok = false;
            const double height = token.toDouble(&ok);
            if (d)
                ZoomToCenter(*d, line.sim().journal, points_[0], ok ? height : 0);
            return true;
        }
        if (c.size() < 2 || c.size() > 3) {
            line.Note(QStringLiteral("Invalid point."));
            return true;
        }
        points_.push_back({c[0].toDouble(), c[1].toDouble(), c.size() > 2 ? c[2].toDouble() : 0});
        if (option_ == QLatin1String("W") && points_.size() == 2) {
            if (d)
                ZoomToWindow(*d, line.sim().journal, points_[0], points_[1]);
            return true;
        }
        return false;
    }

private:
    QString option_;
    std::vector<Point3> points_;
};

} // namespace

CommandLine::CommandLine(SimState& sim, std::function<automation::ObjectPtr()> application) : sim_(sim)
{
    lisp::Interpreter::Host host;
    host.console = [this](const QString& text) {
        sim_.journal.Add(QStringLiteral("cmdline text ") + QuoteText(text));
        sim_.WriteCommandLine(text);
    };
    host.command = [this](const QStringList& tokens) { FeedTokens(tokens); };
    host.application = std::move(application);
    lisp_ = std::make_unique<lisp::Interpreter>(sim, std::move(host));
}

CommandLine::~CommandLine() = default;

void CommandLine::Note(const QString& text)
{
    sim_.journal.Add(QStringLiteral("cmdline ") + text);
}

void CommandLine::Feed(const QByteArray& bytes)
{
    Feed(os::FromCp1250(bytes));
}

void CommandLine::Feed(const QString& text)
{
    ++feeding_;
    bool skip = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (skip) {
            skip = false;
            continue;
        }
        Character(text[i], i + 1 < text.size() ? text[i + 1] : QChar(), skip);
    }
    // A command still waiting when the text has ended takes the script's typed input, Enter or Escape.
    while (feeding_ == 1 && Waiting()) {
        const InputEvent* next = sim_.input.Peek();
        if (!next || (next->kind != InputEvent::Kind::Typed && next->kind != InputEvent::Kind::Enter &&
                      next->kind != InputEvent::Kind::Escape))
            break;
        const InputEvent e = sim_.input.Take();
        if (e.kind == InputEvent::Kind::Escape)
            Cancel();
        else
            Feed(e.text + QLatin1Char('\r'));
    }
    --feeding_;
}

bool CommandLine::ExpressionAllowed() const
{
    if (prompt_)
        return prompt_->TakesExpression() || sim_.profile.lispAccess != Profile::LispAccess::LispCommand;
    return sim_.profile.lispAccess != Profile::LispAccess::LispCommand;
}

void CommandLine::Character(QChar c, QChar next, bool& skipNext)
{
    const ushort u = c.unicode();
    if (u == 27) {
        Cancel();
        return;
    }
    if (c == QLatin1Char('^') && (next == QLatin1Char('C') || next == QLatin1Char('c')) &&
        sim_.profile.family == Family::IntelliCad && expression_.isEmpty() && !quoted_) {
        skipNext = true;
        Cancel();
        return;
    }
    if (!expression_.isEmpty()) {
        expression_ += c;
        qsizetype end = 0;
        if (lisp::ExpressionComplete(expression_, end))
            EvaluateExpression();
        else if (expression_.size() > kMaxExpression) {
            Note(QStringLiteral("expression too long, dropped"));
            expression_.clear();
        }
        return;
    }
    if (quoted_) {
        if (c == QLatin1Char('"'))
            quoted_ = false;
        else if (u == '\r' || u == '\n') {
            quoted_ = false;
            Enter();
        } else
            pending_ += c;
        return;
    }
    if (u == '\r' || u == '\n') {
        Enter();
        return;
    }
    if (c == QLatin1Char(' ') && !(prompt_ && prompt_->TakesText() && !pending_.isEmpty())) {
        Enter();
        return;
    }
    const bool literal = prompt_ && prompt_->Literal();
    if (c == QLatin1Char('"') && pending_.isEmpty() && !literal) {
        quoted_ = true;
        return;
    }
    if (c == QLatin1Char('(') && pending_.isEmpty() && !literal && ExpressionAllowed()) {
        bang_ = false; // "!(...)" is the expression itself
        expression_ = c;
        return;
    }
    if (c == QLatin1Char('!') && pending_.isEmpty() && !bang_ && !literal && ExpressionAllowed()) {
        bang_ = true;
        return;
    }
    if (pending_.size() < kMaxExpression)
        pending_ += c;
}

void CommandLine::Enter()
{
    const QString token = pending_;
    pending_.clear();
    if (std::exchange(bang_, false)) {
        // The symbol's value answers as an expression's does.
        expression_ = token;
        EvaluateExpression();
        return;
    }
    Token(token);
}

void CommandLine::FeedTokens(const QStringList& tokens)
{
    if (tokens.isEmpty()) {
        Cancel();
        return;
    }
    for (const QString& token : tokens)
        Token(token);
}

void CommandLine::Token(const QString& token)
{
    if (prompt_) {
        std::unique_ptr<Prompt> prompt = std::move(prompt_);
        if (!prompt->Take(*this, token) && !prompt_)
            prompt_ = std::move(prompt);
        return;
    }
    if (!token.isEmpty())
        Run(token);
}

void CommandLine::Run(const QString& typed)
{
    QString name = typed;
    while (name.startsWith(QLatin1Char('_')) || name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.toUpper();
    const bool vba = sim_.profile.vba != Profile::Vba::Absent;
    if (vba && (name == QLatin1String("-VBARUN") || name == QLatin1String("VBARUN")))
        prompt_ = std::make_unique<VbaPrompt>(VbaPrompt::Step::Run);
    else if (vba && (name == QLatin1String("-VBALOAD") || name == QLatin1String("VBALOAD")))
        prompt_ = std::make_unique<VbaPrompt>(VbaPrompt::Step::Load);
    else if (vba && name == QLatin1String("VBAUNLOAD"))
        prompt_ = std::make_unique<VbaPrompt>(VbaPrompt::Step::Unload);
    else if (name == QLatin1String("LISP") && sim_.profile.lispAccess == Profile::LispAccess::LispCommand)
        prompt_ = std::make_unique<LispPrompt>();
    else if (name == QLatin1String("LSP") && sim_.profile.lispAccess == Profile::LispAccess::LspCommand)
        prompt_ = std::make_unique<LspPrompt>();
    else if (StartDrawingCommand(*this, name, prompt_))
        ;
    else if (name == QLatin1String("ZOOM"))
        prompt_ = std::make_unique<ZoomPrompt>();
    else if (!lisp_->RunCommandFunction(name))
        Note(QStringLiteral("Unknown command \"%1\".  Press F1 for help.").arg(typed.toUpper()));
}

void CommandLine::Cancel()
{
    const bool active = prompt_ || !expression_.isEmpty();
    prompt_.reset();
    expression_.clear();
    pending_.clear();
    quoted_ = false;
    bang_ = false;
    if (active)
        Note(QStringLiteral("*Cancel*"));
}

void CommandLine::EvaluateExpression()
{
    const QString text = expression_;
    expression_.clear();
    const bool atPrompt = prompt_ != nullptr;
    lisp::Value result;
    const bool ok = lisp_->EvaluateText(text, &result);
    if (ok && result != lisp_->NullSymbol())
        Note(QStringLiteral("-> ") + lisp::PrintValue(result, lisp::PrintStyle::Prin1));
    // A command the expression started takes the answers typed after it, not the expression's value.
    if (!prompt_ || !atPrompt)
        return;
    if (!ok) {
        prompt_.reset();
        return;
    }
    if (!prompt_->TakesExpression()) {
        // The value answers the prompt, as typed.
        Token(Is(result, lisp::Type::Str) ? result->s : lisp::PrintValue(result, lisp::PrintStyle::Princ));
        return;
    }
    if (prompt_->Evaluated())
        prompt_.reset();
}

Variant CommandLine::Evaluate(const QString& text)
{
    lisp::Value result;
    if (!lisp_->EvaluateText(text, &result))
        return Variant();
    return lisp::ToVariant(result);
}

} // namespace cadsim
