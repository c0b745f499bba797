/*
 * Compiles BASIC source into a Program in three steps: Tokenize cuts the text, Parser builds trees
 * of statements and expressions, and Resolver binds the names in them. Names wait for the second
 * pass because a procedure or global may stand further down than its first use. A variable is
 * known by its slot, an index into the procedure's locals: parameters first, then a function's
 * result, then declared variables, and last those the Resolver adds. An error in parsing or
 * resolving is thrown as Fail, which Compile turns into a line and a text.
 */
#include "cadsim/basic/Compiler.h"

#include "cadsim/basic/Builtins.h"
#include "cadsim/basic/Lexer.h"
#include "cadsim/basic/Object.h"

#include <QSet>
#include <map>

namespace cadsim::basic {

namespace {

// One counter serves blocks, parentheses, Not and signs, so the limit is on their sum: inside 10
// open blocks an expression has 54 levels left. It bounds the parser's recursion and with it the
// stack.
constexpr int kMaxDepth = 64;   // nesting of expressions and blocks
// A row of operators is read by a loop and costs no parser depth, yet its tree grows by one level
// per operator. The Resolver walks that tree by recursion, so the height needs a limit of its own.
constexpr int kMaxHeight = 256; // operators in a row

// In lower case and in the order of enum Builtin, because the index in this table is the enum
// value.
const char* const kBuiltinNames[] = {"str", "trim", "ltrim", "rtrim", "lbound", "ubound", "sgn", "atn", "int", "fix",
                                     "abs", "sqr", "sin", "cos", "tan", "exp", "log", "len", "left", "right", "mid",
                                     "ucase", "lcase", "chr", "asc", "val", "cint", "clng", "cdbl", "cstr",
                                     "fileexists", "space"};
// Catches a name missing on either side, but not two names in the wrong order.
static_assert(sizeof(kBuiltinNames) / sizeof(kBuiltinNames[0]) == static_cast<size_t>(Builtin::Count));

struct Fail {
    int line;
    QString text;
};

// Keywords are ordinary name tokens compared without regard to case, so a text constant "if" does
// not match.
bool Is(const Token& t, const char* word)
{
    return t.kind == Token::Kind::Name && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsOp(const Token& t, const char* op)
{
    return t.kind == Token::Kind::Op && t.text == QLatin1String(op);
}

// Names ignore case, so they are stored and looked up in lower case. The library's tables are
// searched with these keys and need lower case as well.
QString Key(const QString& name)
{
    return name.toLower();
}

// Without a known suffix the TypeSpec keeps its default type.
TypeSpec SuffixType(QChar suffix)
{
    TypeSpec t;
    switch (suffix.unicode()) {
    case '%': t.type = VType::Integer; break;
    case '&': t.type = VType::Long; break;
    case '!': t.type = VType::Single; break;
    case '#': t.type = VType::Double; break;
    case '$': t.type = VType::String; break;
    default: break;
    }
    return t;
}

// Recursive descent over the token list, with p_ as the only reading position. The slots, labels
// and jumps kept here belong to the procedure being read and are cleared for the next one. Plain
// names are left unbound.
class Parser {
public:
    Parser(std::vector<Token> tokens, const LibraryNames& lib, Program& program)
        : t_(std::move(tokens)), lib_(lib), program_(program)
    {
    }

    // Reads one top-level item per turn, told by its first word. Skipping line ends here also
    // takes the one that ParseProc leaves behind End Sub.
    void ParseModule()
    {
        while (!At(Token::Kind::EndOfFile)) {
            if (At(Token::Kind::EndOfLine)) {
                ++p_;
                continue;
            }
            const Token& first = Peek();
            if (Is(first, "option")) {
                ++p_;
                if (Is(Peek(), "base")) {
                    ++p_;
                    const Token& n = Expect(Token::Kind::Number, "a number after Option Base");
                    if (n.number != 0 && n.number != 1)
                        throw Fail{n.line, QStringLiteral("Option Base must be 0 or 1")};
                    // The value is exactly 0 or 1 by now, so the cast loses nothing.
                    program_.optionBase = static_cast<int>(n.number);
                } else if (Is(Peek(), "explicit") || Is(Peek(), "compare")) {
                    // The rest of the statement is read past and nothing is recorded from it.
                    while (!AtEnd())
                        ++p_;
                } else {
                    throw Fail{Peek().line, QStringLiteral("unknown Option")};
                }
                EndStatement();
            } else if (Is(first, "dim") || Is(first, "global") || Is(first, "public") || Is(first, "private") ||
                       Is(first, "static")) {
                ++p_;
                // Globals need no slot map: a global's slot is its index in this list, which the
                // Resolver searches by name.
                ParseDimList(program_.globals, nullptr);
                EndStatement();
            } else if (Is(first, "sub") || Is(first, "function")) {
                ParseProc();
            } else if (Is(first, "declare")) {
                throw Fail{first.line, QStringLiteral("Declare is not supported")};
            } else {
                throw Fail{first.line, QStringLiteral("statement outside a procedure")};
            }
        }
    }

private:
    // Looks ahead without reading. Beyond the end it gives the last token again, so lookahead
    // needs no bounds test as long as the list is not empty. The reference points into t_ and must
    // not be kept across ParseInline, which rebuilds the list.
    const Token& Peek(int ahead = 0) const
    {
        const size_t k = std::min(t_.size() - 1, p_ + static_cast<size_t>(ahead));
        return t_[k];
    }
    bool At(Token::Kind k) const { return Peek().kind == k; }
    // A colon ends a statement as much as a line end does. The token is left for EndStatement to
    // read.
    bool AtEnd() const
    {
        return At(Token::Kind::EndOfLine) || At(Token::Kind::EndOfFile) || IsOp(Peek(), ":");
    }
    // Stays on the last token instead of moving past it, so the closing EndOfFile can be met again
    // by outer loops.
    const Token& Next()
    {
        const Token& t = Peek();
        if (p_ < t_.size() - 1)
            ++p_;
        return t;
    }
    const Token& Expect(Token::Kind k, const char* what)
    {
        if (!At(k))
            throw Fail{Peek().line, QStringLiteral("expected %1").arg(QLatin1String(what))};
        return Next();
    }
    void ExpectOp(const char* op)
    {
        if (!IsOp(Peek(), op))
            throw Fail{Peek().line, QStringLiteral("expected \"%1\"").arg(QLatin1String(op))};
        ++p_;
    }
    void ExpectWord(const char* word)
    {
        if (!Is(Peek(), word))
            throw Fail{Peek().line, QStringLiteral("expected %1").arg(QLatin1String(word))};
        ++p_;
    }
    // Reads the one separator behind a statement. EndOfFile is accepted but left in place, since
    // ParseBlock and ParseModule have to see it. Any other token is left over from the statement,
    // such as the 5 in "Close 1 5".
    void EndStatement()
    {
        if (IsOp(Peek(), ":") || At(Token::Kind::EndOfLine)) {
            ++p_;
            return;
        }
        if (At(Token::Kind::EndOfFile))
            return;
        throw Fail{Peek().line, QStringLiteral("unexpected \"%1\"").arg(Peek().text)};
    }

    // Gives the suffix's type if no As follows; otherwise the type after As replaces it, so "x% As
    // Double" is a Double. Library records and classes are tried after the language's own type
    // words, which a library name therefore cannot replace.
    TypeSpec ParseAs(QChar suffix)
    {
        TypeSpec t = SuffixType(suffix);
        if (!Is(Peek(), "as"))
            return t;
        ++p_;
        bool makeNew = false;
        if (Is(Peek(), "new")) {
            ++p_;
            makeNew = true;
        }
        const Token& name = Expect(Token::Kind::Name, "a type name");
        const QString key = Key(name.text);
        TypeSpec declared;
        // Boolean has no type of its own here and declares an Integer.
        if (key == QLatin1String("integer") || key == QLatin1String("boolean"))
            declared.type = VType::Integer;
        else if (key == QLatin1String("long"))
            declared.type = VType::Long;
        else if (key == QLatin1String("single"))
            declared.type = VType::Single;
        else if (key == QLatin1String("double"))
            declared.type = VType::Double;
        else if (key == QLatin1String("string"))
            declared.type = VType::String;
        else if (key == QLatin1String("variant"))
            declared.type = VType::Variant;
        else if (key == QLatin1String("object"))
            declared.type = VType::Object;
        else if (const auto r = lib_.records.find(key); r != lib_.records.end()) {
            declared.type = VType::Record;
            declared.record = r->second;
        } else if (lib_.classes.contains(key)) {
            declared.type = VType::Object;
            declared.objectClass = key;
            declared.makeNew = makeNew;
        } else {
            throw Fail{name.line, QStringLiteral("unknown type %1").arg(name.text)};
        }
        // Object alone names no class, so New is refused for it just as for numbers, strings and
        // records.
        if (makeNew && declared.objectClass.isEmpty())
            throw Fail{name.line, QStringLiteral("New needs an object type")};
        return declared;
    }

    // Appends a comma-separated list of variables to into. With a slot map, as for locals,
    // duplicates are found there, which also catches a Dim that repeats a parameter. Without one,
    // as for globals, the list itself is searched.
    void ParseDimList(std::vector<VarDecl>& into, std::map<QString, int>* slotMap)
    {
        for (;;) {
            const Token& name = Expect(Token::Kind::Name, "a variable name");
            VarDecl d;
            d.name = Key(name.text);
            if (IsOp(Peek(), "(")) {
                ++p_;
                d.isArray = true;
                // A single expression is the upper bound and leaves the lower one null: "a(1 To 5,
                // 3)" gives the pairs 1 and 5, null and 3. Empty parentheses make an array without
                // bounds.
                while (!IsOp(Peek(), ")")) {
                    ExprPtr first = ParseExpr();
                    if (Is(Peek(), "to")) {
                        ++p_;
                        d.bounds.emplace_back(std::move(first), ParseExpr());
                    } else {
                        d.bounds.emplace_back(nullptr, std::move(first));
                    }
                    if (IsOp(Peek(), ","))
                        ++p_;
                    else
                        break;
                }
                ExpectOp(")");
            }
            d.type = ParseAs(name.suffix);
            // The slot is the index that push_back below will give the variable, so it is taken
            // before the list grows.
            if (slotMap) {
                if (slotMap->count(d.name))
                    throw Fail{name.line, QStringLiteral("%1 is declared twice").arg(name.text)};
                (*slotMap)[d.name] = static_cast<int>(into.size());
            } else {
                for (const VarDecl& g : into)
                    if (g.name == d.name)
                        throw Fail{name.line, QStringLiteral("%1 is declared twice").arg(name.text)};
            }
            into.push_back(std::move(d));
            if (!IsOp(Peek(), ","))
                break;
            ++p_;
        }
    }

    // Reads a procedure from its heading to its End line. Parameters and result are added to the
    // locals before the body is parsed, so each Dim in the body gets a slot behind them.
    void ParseProc()
    {
        const bool isFunction = Is(Next(), "function");
        const Token& name = Expect(Token::Kind::Name, "a procedure name");
        auto proc = std::make_unique<Proc>();
        proc->name = name.text;
        proc->isFunction = isFunction;
        proc->line = name.line;
        const QString key = Key(name.text);
        // Subs and functions share one table, so a Sub and a Function cannot have the same name.
        if (program_.procs.count(key))
            throw Fail{name.line, QStringLiteral("%1 is defined twice").arg(name.text)};
        slots_.clear();
        labels_.clear();
        gotos_.clear();
        if (IsOp(Peek(), "(")) {
            ++p_;
            while (!IsOp(Peek(), ")")) {
                Param param;
                if (Is(Peek(), "byval")) {
                    param.byValue = true;
                    ++p_;
                } else if (Is(Peek(), "byref")) {
                    ++p_;
                }
                const Token& pn = Expect(Token::Kind::Name, "a parameter name");
                param.name = Key(pn.text);
                if (IsOp(Peek(), "(")) {
                    ++p_;
                    ExpectOp(")");
                    param.isArray = true;
                }
                param.type = ParseAs(pn.suffix);
                if (slots_.count(param.name))
                    throw Fail{pn.line, QStringLiteral("parameter %1 given twice").arg(pn.text)};
                // A parameter is also a local, and parameters come first, so parameter number k
                // sits in slot k.
                slots_[param.name] = static_cast<int>(proc->locals.size());
                VarDecl d;
                d.name = param.name;
                d.type = param.type;
                d.isArray = param.isArray;
                proc->locals.push_back(std::move(d));
                proc->params.push_back(std::move(param));
                if (IsOp(Peek(), ","))
                    ++p_;
                else
                    break;
            }
            ExpectOp(")");
        }
        // The result is a local with the function's own name. Its type follows the parameter list,
        // or comes from the suffix of the name if there is no As.
        if (isFunction) {
            VarDecl result;
            result.name = key;
            result.type = ParseAs(name.suffix);
            proc->resultSlot = static_cast<int>(proc->locals.size());
            proc->locals.push_back(std::move(result));
        }
        EndStatement();
        current_ = proc.get();
        Proc* raw = proc.get();
        // The map owns the procedure from here on. raw and current_ stay valid because the pointer
        // moves, not the Proc.
        program_.procs[key] = std::move(proc);
        const QString end = ParseBlock(raw->body, {isFunction ? "end function" : "end sub"});
        (void)end;
        // Jumps are checked only now, with all labels of the body known, so that a GoTo may lead
        // forward.
        for (const auto& [label, line] : gotos_)
            if (!labels_.contains(label))
                throw Fail{line, QStringLiteral("no label %1").arg(label)};
        current_ = nullptr;
    }

    // The terminator the block ended at, in lower case ("end if", "else", "loop", ...); reads it too,
    // except for words that carry more (ElseIf, Case, Loop While).
    QString ParseBlock(Block& block, std::initializer_list<const char*> ends)
    {
        // The depth is given back on the normal return only; a throw ends the whole compile, so
        // nothing has to be unwound.
        if (++depth_ > kMaxDepth)
            throw Fail{Peek().line, QStringLiteral("blocks nested too deeply")};
        for (;;) {
            if (At(Token::Kind::EndOfFile))
                throw Fail{Peek().line, QStringLiteral("missing %1").arg(QLatin1String(*ends.begin()))};
            if (At(Token::Kind::EndOfLine) || IsOp(Peek(), ":")) {
                ++p_;
                continue;
            }
            // Closing words are tried before statements. End If closes a block, while a bare End
            // gives an empty term and goes on to ParseStatement.
            const QString term = Terminator();
            if (!term.isEmpty()) {
                // Only the caller's own closing words are accepted, so blocks must nest: a Loop
                // that meets an open For is an error.
                for (const char* e : ends)
                    if (term == QLatin1String(e)) {
                        --depth_;
                        return term;
                    }
                throw Fail{Peek().line, QStringLiteral("unexpected %1").arg(term)};
            }
            block.push_back(ParseStatement());
        }
    }

    // A block's closing words at the current token, without reading them past what ParseBlock's caller needs.
    QString Terminator()
    {
        const Token& a = Peek();
        if (Is(a, "end")) {
            const Token& b = Peek(1);
            for (const char* w : {"if", "sub", "function", "select"})
                if (Is(b, w)) {
                    p_ += 2;
                    return QStringLiteral("end ") + QLatin1String(w);
                }
            return {};
        }
        if (Is(a, "endif")) {
            ++p_;
            return QStringLiteral("end if");
        }
        if (Is(a, "else")) {
            ++p_;
            // Else If in two words counts as ElseIf: it goes on with the same If and takes no End
            // If of its own.
            if (Is(Peek(), "if")) {
                ++p_;
                return QStringLiteral("elseif");
            }
            return QStringLiteral("else");
        }
        for (const char* w : {"elseif", "next", "loop", "case", "wend"})
            if (Is(a, w)) {
                ++p_;
                return QLatin1String(w);
            }
        return {};
    }

    // Tells a statement by its first word; what matches no keyword is an assignment or a call.
    // Labels are tested first, or their names would be taken for calls. Kinds share the fields of
    // Stmt: otherwise holds the body of For and Do as well as the Else part of If.
    std::unique_ptr<Stmt> ParseStatement()
    {
        auto s = std::make_unique<Stmt>();
        const Token& first = Peek();
        s->line = first.line;
        // A name with a colon is a label only at the end of its line. In "Update: x = 1" Update is
        // a call and the assignment a second statement.
        if (first.kind == Token::Kind::Name && IsOp(Peek(1), ":") &&
            (Peek(2).kind == Token::Kind::EndOfLine || Peek(2).kind == Token::Kind::EndOfFile)) {
            s->kind = Stmt::Kind::Label;
            s->label = Key(first.text);
            if (labels_.contains(s->label))
                throw Fail{first.line, QStringLiteral("label %1 defined twice").arg(first.text)};
            labels_.insert(s->label);
            // Reads the name and the colon; the line end is left for the loop in ParseBlock to
            // skip.
            p_ += 2;
            return s;
        }
        if (first.kind == Token::Kind::Number && first.whole) { // a line number is a label
            s->kind = Stmt::Kind::Label;
            s->label = first.text;
            labels_.insert(s->label);
            // Only the number is read, so "100 x = 1" gives a label now and the assignment on
            // ParseBlock's next turn.
            ++p_;
            return s;
        }
        if (Is(first, "dim") || Is(first, "static")) {
            ++p_;
            ParseDimList(current_->locals, &slots_);
            EndStatement();
            return s; // Nop: variables are made when the procedure starts
        }
        if (Is(first, "if"))
            return ParseIf(std::move(s));
        if (Is(first, "for")) {
            ++p_;
            s->kind = Stmt::Kind::For;
            // ParseExpr would take "i = 1" whole as a comparison, so only a name is read. Whether
            // it is a variable is known once the Resolver has run.
            s->target = ParseName();
            ExpectOp("=");
            s->from = ParseExpr();
            ExpectWord("to");
            s->to = ParseExpr();
            if (Is(Peek(), "step")) {
                ++p_;
                s->step = ParseExpr();
            }
            EndStatement();
            ParseBlock(s->otherwise, {"next"});
            if (At(Token::Kind::Name))
                ++p_; // Next's variable
            EndStatement();
            return s;
        }
        if (Is(first, "do")) {
            ++p_;
            s->kind = Stmt::Kind::Do;
            if (Is(Peek(), "while") || Is(Peek(), "until")) {
                // Next returns the word while moving past it, so this line both reads While or
                // Until and tells which it was.
                s->until = Is(Next(), "until");
                s->condition = ParseExpr();
            }
            EndStatement();
            ParseBlock(s->otherwise, {"loop"});
            // The condition may stand after Do or after Loop, but not at both places.
            // conditionFirst records that it came at the bottom.
            if (Is(Peek(), "while") || Is(Peek(), "until")) {
                if (s->condition)
                    throw Fail{Peek().line, QStringLiteral("a loop has one condition")};
                s->until = Is(Next(), "until");
                s->conditionFirst = false;
                s->condition = ParseExpr();
            }
            EndStatement();
            return s;
        }
        // While ... Wend becomes a Do with its condition at the top, so it needs no statement kind
        // of its own.
        if (Is(first, "while")) {
            ++p_;
            s->kind = Stmt::Kind::Do;
            s->condition = ParseExpr();
            EndStatement();
            ParseBlock(s->otherwise, {"wend"});
            EndStatement();
            return s;
        }
        if (Is(first, "select")) {
            ++p_;
            ExpectWord("case");
            s->kind = Stmt::Kind::Select;
            s->value = ParseExpr();
            EndStatement();
            Block before; // statements before the first Case are not allowed
            QString term = ParseBlock(before, {"case", "end select"});
            if (!before.empty())
                throw Fail{before.front()->line, QStringLiteral("statement before the first Case")};
            while (term == QLatin1String("case")) {
                CaseBranch branch;
                // Case Else is a branch without tests; every other Case has at least one, which is
                // how the two are told apart.
                if (Is(Peek(), "else")) {
                    ++p_;
                } else {
                    for (;;) {
                        CaseTest test;
                        if (Is(Peek(), "is")) {
                            ++p_;
                            // ComparisonAt gives 0 to 5, or -1 for no comparison. Adding 1 turns
                            // failure into 0 and stores 1 for = up to 6 for >=, so "Is > 5" stores
                            // 4.
                            test.op = static_cast<int>(ComparisonAt()) + 1;
                            if (test.op == 0)
                                throw Fail{Peek().line, QStringLiteral("expected a comparison after Is")};
                            ++p_;
                            test.value = ParseExpr();
                        } else {
                            test.value = ParseExpr();
                            // "1 To 3" keeps 1 in value and 3 in upTo; a single value leaves upTo
                            // unset.
                            if (Is(Peek(), "to")) {
                                ++p_;
                                test.upTo = ParseExpr();
                            }
                        }
                        branch.tests.push_back(std::move(test));
                        if (!IsOp(Peek(), ","))
                            break;
                        ++p_;
                    }
                }
                EndStatement();
                // If the term is another Case, the word has been read already and the next turn
                // starts at its tests.
                term = ParseBlock(branch.body, {"case", "end select"});
                s->cases.push_back(std::move(branch));
            }
            EndStatement();
            return s;
        }
        if (Is(first, "goto")) {
            ++p_;
            s->kind = Stmt::Kind::Goto;
            // Takes the token's text whatever its kind, so numbers and names both work as targets.
            // ParseProc checks later that the label exists.
            s->label = Key(Next().text);
            gotos_.emplace_back(s->label, s->line);
            EndStatement();
            return s;
        }
        if (Is(first, "on")) {
            ++p_;
            ExpectWord("error");
            s->kind = Stmt::Kind::OnError;
            // Resume Next leaves the label unset. GoTo 0 stores "0" but is not queued as a jump,
            // so no label 0 has to exist.
            if (Is(Peek(), "resume")) {
                ++p_;
                ExpectWord("next");
            } else {
                ExpectWord("goto");
                s->label = Key(Next().text);
                if (s->label != QLatin1String("0"))
                    gotos_.emplace_back(s->label, s->line);
            }
            EndStatement();
            return s;
        }
        if (Is(first, "open")) {
            ++p_;
            s->kind = Stmt::Kind::Open;
            s->value = ParseExpr();
            ExpectWord("for");
            if (Is(Peek(), "output"))
                s->mode = 0;
            else if (Is(Peek(), "append"))
                s->mode = 1;
            else if (Is(Peek(), "input"))
                s->mode = 2;
            else
                throw Fail{Peek().line, QStringLiteral("expected Output, Append or Input")};
            ++p_;
            ExpectWord("as");
            if (IsOp(Peek(), "#"))
                ++p_;
            s->file = ParseExpr();
            EndStatement();
            return s;
        }
        if (Is(first, "print") || Is(first, "write")) {
            ++p_;
            s->kind = Is(first, "print") ? Stmt::Kind::Print : Stmt::Kind::Write;
            // Only a # marks a file number here. Without it the first expression is already an
            // item to write, and file stays unset.
            if (IsOp(Peek(), "#")) {
                ++p_;
                s->file = ParseExpr();
                if (!AtEnd())
                    ExpectOp(",");
            }
            // An item is an optional value and the separator behind it. "a,,b" gives a with a
            // comma, an empty item with a comma, and b without one. A separator at the end stays
            // on the last item, so "Print a;" differs from "Print a".
            while (!AtEnd()) {
                PrintItem item;
                if (!IsOp(Peek(), ";") && !IsOp(Peek(), ","))
                    item.value = ParseExpr();
                if (IsOp(Peek(), ";") || IsOp(Peek(), ","))
                    item.separator = Next().text[0];
                else if (!AtEnd())
                    throw Fail{Peek().line, QStringLiteral("expected \";\" or \",\" between items")};
                s->items.push_back(std::move(item));
            }
            EndStatement();
            return s;
        }
        if (Is(first, "close")) {
            ++p_;
            s->kind = Stmt::Kind::Close;
            // Close without a number is valid and leaves the list of files empty.
            while (!AtEnd()) {
                if (IsOp(Peek(), "#"))
                    ++p_;
                s->files.push_back(ParseExpr());
                if (!IsOp(Peek(), ","))
                    break;
                ++p_;
            }
            EndStatement();
            return s;
        }
        if (Is(first, "exit")) {
            ++p_;
            s->kind = Stmt::Kind::Exit;
            // Sub and Function share mode 2, as both leave the procedure.
            if (Is(Peek(), "for"))
                s->mode = 0;
            else if (Is(Peek(), "do"))
                s->mode = 1;
            else if (Is(Peek(), "sub") || Is(Peek(), "function"))
                s->mode = 2;
            else
                throw Fail{Peek().line, QStringLiteral("expected For, Do, Sub or Function after Exit")};
            ++p_;
            EndStatement();
            return s;
        }
        // Within a block, Terminator has already taken End If and its like, so this End stands
        // alone.
        if (Is(first, "end") || Is(first, "stop")) {
            ++p_;
            s->kind = Stmt::Kind::End;
            EndStatement();
            return s;
        }
        if (Is(first, "call")) {
            ++p_;
            s->kind = Stmt::Kind::Call;
            s->value = ParsePostfix();
            EndStatement();
            return s;
        }
        // Let and Set are read and dropped: "Set x = y" makes the same Assign as "x = y".
        if (Is(first, "let") || Is(first, "set"))
            ++p_;
        // ParsePostfix stops before the =, where ParseExpr would read the whole assignment as a
        // comparison.
        ExprPtr target = ParsePostfix();
        if (IsOp(Peek(), "=")) {
            ++p_;
            s->kind = Stmt::Kind::Assign;
            s->target = std::move(target);
            s->value = ParseExpr();
            EndStatement();
            return s;
        }
        s->kind = Stmt::Kind::Call;
        // A call without parentheses, such as "f a, b", puts its arguments into the name's own
        // node. After parentheses the arguments are complete, so "f (a), b" is refused at the
        // comma.
        if (!AtEnd()) {
            if (target->parens)
                throw Fail{Peek().line, QStringLiteral("unexpected \"%1\"").arg(Peek().text)};
            for (;;) {
                target->args.push_back(ParseExpr());
                if (!IsOp(Peek(), ","))
                    break;
                ++p_;
            }
        }
        s->value = std::move(target);
        EndStatement();
        return s;
    }

    // Puts each condition with its block into branches in source order and the Else part into
    // otherwise. Whatever follows Then in the same statement makes it the one-line form, which has
    // no End If.
    std::unique_ptr<Stmt> ParseIf(std::unique_ptr<Stmt> s)
    {
        ++p_;
        s->kind = Stmt::Kind::If;
        ExprPtr condition = ParseExpr();
        ExpectWord("then");
        if (!AtEnd()) { // If ... Then statement [Else statement]
            Block then;
            then.push_back(ParseInline());
            s->branches.emplace_back(std::move(condition), std::move(then));
            if (Is(Peek(), "else")) {
                ++p_;
                s->otherwise.push_back(ParseInline());
            }
            EndStatement();
            return s;
        }
        EndStatement();
        Block body;
        // The term decides how to go on: elseif reads another branch, else reads the last block,
        // and end if finishes the statement.
        QString term = ParseBlock(body, {"elseif", "else", "end if"});
        s->branches.emplace_back(std::move(condition), std::move(body));
        while (term == QLatin1String("elseif")) {
            ExprPtr c = ParseExpr();
            ExpectWord("then");
            EndStatement();
            Block b;
            term = ParseBlock(b, {"elseif", "else", "end if"});
            s->branches.emplace_back(std::move(c), std::move(b));
        }
        if (term == QLatin1String("else")) {
            EndStatement();
            ParseBlock(s->otherwise, {"end if"});
        }
        EndStatement();
        return s;
    }

    // One statement of a one-line If, which ends at Else or the line's end.
    std::unique_ptr<Stmt> ParseInline()
    {
        // Statements finish with EndStatement, which does not accept Else. So the list is cut
        // here, closed with a made-up line end and EndOfFile, parsed and put together again. In
        // "If a Then b Else c", counting tokens from 0, start is 3 and end is 4.
        const size_t start = p_;
        size_t end = p_;
        while (end < t_.size() && t_[end].kind != Token::Kind::EndOfLine && t_[end].kind != Token::Kind::EndOfFile &&
               !Is(t_[end], "else"))
            ++end;
        // Keeps Else or the line end and everything after it, which the resize below cuts off.
        std::vector<Token> saved(t_.begin() + static_cast<std::ptrdiff_t>(end), t_.end());
        Token stop;
        stop.kind = Token::Kind::EndOfLine;
        stop.line = Peek().line;
        t_.resize(end);
        t_.push_back(stop);
        Token eof;
        eof.kind = Token::Kind::EndOfFile;
        t_.push_back(eof);
        p_ = start;
        auto stmt = ParseStatement();
        // Takes off the made-up tokens and puts the tail back. ParseStatement may have read the
        // made-up line end, so p_ is set to end, where Else or the real line end now stands.
        t_.resize(end);
        t_.insert(t_.end(), saved.begin(), saved.end());
        p_ = end;
        return stmt;
    }

    // The node stays of kind Name, with its suffix, until the Resolver decides what it stands for.
    ExprPtr ParseName()
    {
        const Token& name = Expect(Token::Kind::Name, "a name");
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Kind::Name;
        e->line = name.line;
        e->name = Key(name.text);
        e->suffix = name.suffix;
        return e;
    }

    // Reads a name or a parenthesised expression and the members behind it. The leftmost part ends
    // up innermost: "a(1).b.c" is member c on member b on a. Whether a(1) is an element or a call
    // is settled by the Resolver.
    ExprPtr ParsePostfix()
    {
        ExprPtr e;
        if (IsOp(Peek(), "(")) {
            ++p_;
            e = ParseExpr();
            ExpectOp(")");
        } else {
            // An operator word in this place means that an operand is missing, as in "3 * Mod 2".
            // Without the test Mod would pass as a variable.
            if (At(Token::Kind::Name) && IsReserved(Peek()))
                throw Fail{Peek().line, QStringLiteral("unexpected %1").arg(Peek().text)};
            e = ParseName();
            ParseArgs(*e);
        }
        while (IsOp(Peek(), ".")) {
            ++p_;
            const Token& member = Expect(Token::Kind::Name, "a member name");
            auto m = std::make_unique<Expr>();
            m->kind = Expr::Kind::Member;
            m->line = member.line;
            m->name = Key(member.text);
            m->suffix = member.suffix;
            m->id = InternMember(m->name);
            // The member chain is built in a loop that depth_ does not count, so it is limited by
            // its height, read before e is moved into the new node.
            m->height = e->height + 1;
            if (m->height > kMaxHeight)
                throw Fail{member.line, QStringLiteral("expression too long")};
            m->base = std::move(e);
            ParseArgs(*m);
            e = std::move(m);
        }
        return e;
    }

    // parens is set for empty parentheses too. It tells f() from f, which inside the function f
    // are a recursive call and the result variable.
    void ParseArgs(Expr& e)
    {
        if (!IsOp(Peek(), "("))
            return;
        ++p_;
        e.parens = true;
        while (!IsOp(Peek(), ")")) {
            e.args.push_back(ParseExpr());
            if (!IsOp(Peek(), ","))
                break;
            ++p_;
        }
        ExpectOp(")");
    }

    // Words that join or close expressions and so cannot be operands. Not is among them because
    // ParseNot reads it at its own level; met here it stands in the wrong place, as in "2 + Not
    // x".
    static bool IsReserved(const Token& t)
    {
        for (const char* w : {"and", "or", "not", "xor", "mod", "then", "to", "step", "else", "is"})
            if (Is(t, w))
                return true;
        return false;
    }

    // Joins two operands under an operator. The heights must be read before the operands are moved
    // into the node.
    ExprPtr Binary(Op op, ExprPtr l, ExprPtr r, int line)
    {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Kind::Binary;
        e->id = static_cast<int>(op);
        e->line = line;
        e->height = 1 + std::max(l->height, r->height);
        if (e->height > kMaxHeight)
            throw Fail{line, QStringLiteral("expression too long")};
        e->base = std::move(l);
        e->right = std::move(r);
        return e;
    }

    // Enters the ladder of precedence, from loosest to tightest: Or and Xor, And, Not, comparison,
    // &, + and -, Mod, \, * and /, sign, ^. Each binary level takes its operands from the next
    // tighter one and loops, so equal operators group from the left: 10 - 4 - 3 is (10 - 4) - 3 =
    // 3. Parentheses and arguments come back here and add to the depth.
    ExprPtr ParseExpr()
    {
        if (++depth_ > kMaxDepth)
            throw Fail{Peek().line, QStringLiteral("expression nested too deeply")};
        ExprPtr e = ParseOr();
        --depth_;
        return e;
    }

    // Or and Xor share a level, so "a Xor b Or c" is (a Xor b) Or c.
    ExprPtr ParseOr()
    {
        ExprPtr l = ParseAnd();
        while (Is(Peek(), "or") || Is(Peek(), "xor")) {
            const Op op = Is(Peek(), "or") ? Op::Or : Op::Xor;
            const int line = Next().line;
            l = Binary(op, std::move(l), ParseAnd(), line);
        }
        return l;
    }

    // And binds tighter than Or: "a Or b And c" is a Or (b And c).
    ExprPtr ParseAnd()
    {
        ExprPtr l = ParseNot();
        while (Is(Peek(), "and")) {
            const int line = Next().line;
            l = Binary(Op::And, std::move(l), ParseNot(), line);
        }
        return l;
    }

    // Not takes a whole comparison, so "Not a = b" is Not (a = b), and it ends before an And. It
    // calls itself for each further Not, hence the depth count.
    ExprPtr ParseNot()
    {
        if (Is(Peek(), "not")) {
            if (++depth_ > kMaxDepth)
                throw Fail{Peek().line, QStringLiteral("expression nested too deeply")};
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Unary;
            e->id = static_cast<int>(Op::Not);
            e->line = Next().line;
            e->base = ParseNot();
            --depth_;
            return e;
        }
        return ParseComparison();
    }

    // The comparison operator at the current token as Op - Eq, or -1.
    int ComparisonAt() const
    {
        // Must keep the order of Op from Eq to Ge, as callers add the index to Op::Eq: "<" is 2
        // and Eq + 2 is Lt.
        static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        for (int k = 0; k < 6; ++k)
            if (IsOp(Peek(), ops[k]))
                return k;
        return -1;
    }

    // Comparisons in a row group from the left: "a < b < c" compares the result of a < b with c.
    ExprPtr ParseComparison()
    {
        ExprPtr l = ParseConcat();
        for (int k = ComparisonAt(); k >= 0; k = ComparisonAt()) {
            const int line = Next().line;
            l = Binary(static_cast<Op>(static_cast<int>(Op::Eq) + k), std::move(l), ParseConcat(), line);
        }
        return l;
    }

    // & is looser than +, so in "s & 1 + 2" the sum 3 is joined to s.
    ExprPtr ParseConcat()
    {
        ExprPtr l = ParseAdd();
        while (IsOp(Peek(), "&")) {
            const int line = Next().line;
            l = Binary(Op::Concat, std::move(l), ParseAdd(), line);
        }
        return l;
    }

    // A minus is taken here only after a complete operand. In "a - -b" this level reads the first
    // one and ParseUnary the second.
    ExprPtr ParseAdd()
    {
        ExprPtr l = ParseMod();
        while (IsOp(Peek(), "+") || IsOp(Peek(), "-")) {
            const Op op = IsOp(Peek(), "+") ? Op::Add : Op::Sub;
            const int line = Next().line;
            l = Binary(op, std::move(l), ParseMod(), line);
        }
        return l;
    }

    // Mod is looser than multiplication: 10 Mod 2 * 3 is 10 Mod 6 = 4.
    ExprPtr ParseMod()
    {
        ExprPtr l = ParseIntDiv();
        while (Is(Peek(), "mod")) {
            const int line = Next().line;
            l = Binary(Op::Mod, std::move(l), ParseIntDiv(), line);
        }
        return l;
    }

    ExprPtr ParseIntDiv()
    {
        ExprPtr l = ParseMul();
        while (IsOp(Peek(), "\\")) {
            const int line = Next().line;
            l = Binary(Op::IntDiv, std::move(l), ParseMul(), line);
        }
        return l;
    }

    // Both operators have the same rank: 12 / 6 * 2 is (12 / 6) * 2 = 4.
    ExprPtr ParseMul()
    {
        ExprPtr l = ParseUnary();
        while (IsOp(Peek(), "*") || IsOp(Peek(), "/")) {
            const Op op = IsOp(Peek(), "*") ? Op::Mul : Op::Div;
            const int line = Next().line;
            l = Binary(op, std::move(l), ParseUnary(), line);
        }
        return l;
    }

    // A sign is looser than ^ and tighter than *, so -2 ^ 2 is -(2 ^ 2) = -4. A plus leaves no
    // node behind. Signs in a row recurse and count toward the depth.
    ExprPtr ParseUnary()
    {
        if (IsOp(Peek(), "-") || IsOp(Peek(), "+")) {
            if (++depth_ > kMaxDepth)
                throw Fail{Peek().line, QStringLiteral("expression nested too deeply")};
            const bool minus = IsOp(Peek(), "-");
            const int line = Next().line;
            ExprPtr operand = ParseUnary();
            --depth_;
            if (!minus)
                return operand;
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Unary;
            e->id = static_cast<int>(Op::Neg);
            e->line = line;
            e->base = std::move(operand);
            return e;
        }
        return ParsePower();
    }

    // Powers group from the left too: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64.
    ExprPtr ParsePower()
    {
        ExprPtr l = ParsePrimary();
        while (IsOp(Peek(), "^")) {
            const int line = Next().line;
            l = Binary(Op::Pow, std::move(l), ParsePrimary(), line);
        }
        return l;
    }

    ExprPtr ParsePrimary()
    {
        const Token& t = Peek();
        if (t.kind == Token::Kind::Number) {
            ++p_;
            auto e = std::make_unique<Expr>();
            e->line = t.line;
            // A number is whole if written so, within 32 bits and without # or !, or if it has the
            // suffix % or &. So 3 is an Int, 3# and 3000000000 are Real, and 1.5% is cut to 1.
            const bool whole = (t.whole && t.suffix != QLatin1Char('#') && t.suffix != QLatin1Char('!') &&
                                t.number <= 2147483647.0) ||
                               t.suffix == QLatin1Char('%') || t.suffix == QLatin1Char('&');
            e->constant = whole ? Value::Int(static_cast<int64_t>(t.number)) : Value::Real(t.number);
            return e;
        }
        if (t.kind == Token::Kind::Text) {
            ++p_;
            auto e = std::make_unique<Expr>();
            e->line = t.line;
            e->constant = Value::Text(t.text);
            return e;
        }
        if (t.kind == Token::Kind::Name || IsOp(t, "("))
            return ParsePostfix();
        // A line end has nothing to quote, so a missing operand there gets its own message.
        throw Fail{t.line, t.kind == Token::Kind::EndOfLine || t.kind == Token::Kind::EndOfFile
                               ? QStringLiteral("expression expected")
                               : QStringLiteral("unexpected \"%1\"").arg(t.text)};
    }

    std::vector<Token> t_;
    size_t p_ = 0;
    int depth_ = 0;
    const LibraryNames& lib_;
    Program& program_;
    // The procedure whose body is being read, so that Dim can add to its locals; null between
    // procedures.
    Proc* current_ = nullptr;
    // Serves to find names declared twice; the Resolver builds its own map.
    std::map<QString, int> slots_;
    QSet<QString> labels_;
    // Targets of GoTo and On Error GoTo, each with the line of the jump for the error message.
    std::vector<std::pair<QString, int>> gotos_;
};

// Resolves the names of one procedure's expressions.
class Resolver {
public:
    Resolver(Program& program, const LibraryNames& lib) : program_(program), lib_(lib) {}

    // Needs the whole module parsed, since a name may lead to any global or procedure in it.
    void Run(Proc& proc)
    {
        proc_ = &proc;
        slots_.clear();
        // The result slot is left out, so that Resolve can treat the function's own name according
        // to its parentheses.
        for (size_t k = 0; k < proc.locals.size(); ++k)
            if (static_cast<int>(k) != proc.resultSlot)
                slots_[proc.locals[k].name] = static_cast<int>(k);
        for (VarDecl& d : proc.locals)
            for (auto& [low, high] : d.bounds) {
                Resolve(low);
                Resolve(high);
            }
        ResolveBlock(proc.body);
    }

    // Resolves the bounds of global arrays. There is no procedure to add a variable to, so a name
    // found nowhere is an error.
    void RunGlobals()
    {
        proc_ = nullptr;
        slots_.clear();
        for (VarDecl& d : program_.globals)
            for (auto& [low, high] : d.bounds) {
                Resolve(low);
                Resolve(high);
            }
    }

private:
    // Goes through every expression and block of a statement whatever its kind; unused ones are
    // null or empty and cost nothing. An expression field added to Stmt must be visited here too,
    // or its names stay unbound.
    void ResolveBlock(Block& block)
    {
        for (auto& s : block) {
            Resolve(s->target);
            Resolve(s->value);
            for (auto& [c, b] : s->branches) {
                Resolve(c);
                ResolveBlock(b);
            }
            ResolveBlock(s->otherwise);
            Resolve(s->from);
            Resolve(s->to);
            Resolve(s->step);
            Resolve(s->condition);
            for (CaseBranch& c : s->cases) {
                for (CaseTest& t : c.tests) {
                    Resolve(t.value);
                    Resolve(t.upTo);
                }
                ResolveBlock(c.body);
            }
            Resolve(s->file);
            for (auto& f : s->files)
                Resolve(f);
            for (PrintItem& item : s->items)
                Resolve(item.value);
            // The target was resolved above, so its kind now shows what the name turned out to be.
            // A constant, a procedure or a library object cannot be counted and is refused.
            if (s->kind == Stmt::Kind::For && s->target->kind != Expr::Kind::Local && s->target->kind != Expr::Kind::Global)
                throw Fail{s->line, QStringLiteral("For needs a variable")};
        }
    }

    // Binds a name after the parts below it. The first match wins, in the order local, function
    // result, global, procedure, built-in, library function, True and False, library constant,
    // library object. A variable named len therefore hides the built-in.
    void Resolve(ExprPtr& e)
    {
        if (!e)
            return;
        for (auto& a : e->args)
            Resolve(a);
        Resolve(e->base);
        Resolve(e->right);
        // Operators, constants and members end here. A member's own name is not looked up; only
        // its base and arguments are.
        if (e->kind != Expr::Kind::Name)
            return;
        const QString& key = e->name;
        if (const auto it = slots_.find(key); it != slots_.end()) {
            e->kind = Expr::Kind::Local;
            e->slot = it->second;
            return;
        }
        // Without parentheses the function's name is its result variable. With them, as in f(n -
        // 1), the search goes on below, which lets a function call itself.
        if (proc_ && proc_->isFunction && key == proc_->locals[static_cast<size_t>(proc_->resultSlot)].name && !e->parens) {
            e->kind = Expr::Kind::Local;
            e->slot = proc_->resultSlot;
            return;
        }
        for (size_t k = 0; k < program_.globals.size(); ++k)
            if (program_.globals[k].name == key) {
                e->kind = Expr::Kind::Global;
                e->slot = static_cast<int>(k);
                return;
            }
        if (const auto p = program_.procs.find(key); p != program_.procs.end()) {
            e->kind = Expr::Kind::Call;
            e->proc = p->second.get();
            return;
        }
        if (const int b = BuiltinId(key); b >= 0) {
            e->kind = Expr::Kind::Builtin;
            e->id = b;
            return;
        }
        // Library functions share the kind Builtin, with kLibraryFunctions added to their number
        // to set them apart from the language's own.
        if (const auto f = lib_.functions.find(key); f != lib_.functions.end()) {
            e->kind = Expr::Kind::Builtin;
            e->id = kLibraryFunctions + f->second;
            return;
        }
        if (key == QLatin1String("true") || key == QLatin1String("false")) {
            e->kind = Expr::Kind::Const;
            e->constant = Value::Bool(key == QLatin1String("true"));
            return;
        }
        if (const auto c = lib_.constants.find(key); c != lib_.constants.end()) {
            e->kind = Expr::Kind::Const;
            e->constant = c->second;
            return;
        }
        for (size_t k = 0; k < lib_.objects.size(); ++k)
            if (lib_.objects[k] == key) {
                e->kind = Expr::Kind::Object;
                e->slot = static_cast<int>(k);
                return;
            }
        if (!proc_)
            throw Fail{e->line, QStringLiteral("%1 is not a constant").arg(key)};
        // An undeclared name is a variable of the procedure, typed by its suffix.
        VarDecl d;
        d.name = key;
        d.type = SuffixType(e->suffix);
        // Added at the end, so slots already given out stay the same. The map entry makes later
        // uses of the name find this variable.
        slots_[key] = static_cast<int>(proc_->locals.size());
        proc_->locals.push_back(std::move(d));
        e->kind = Expr::Kind::Local;
        e->slot = slots_[key];
    }

    Program& program_;
    const LibraryNames& lib_;
    // Null while the bounds of globals are resolved.
    Proc* proc_ = nullptr;
    std::map<QString, int> slots_;
};

} // namespace

// Expects the name in lower case and gives its Builtin value, so "trim" gives 1, or -1 if the
// language has no such function.
int BuiltinId(const QString& lowerName)
{
    for (int k = 0; k < static_cast<int>(Builtin::Count); ++k)
        if (lowerName == QLatin1String(kBuiltinNames[k]))
            return k;
    return -1;
}

// Gives either a program or an error with its line. The program is handed over only after the last
// check, so a failed compile leaves none that is half built.
CompileResult Compile(const QString& source, const LibraryNames& library)
{
    CompileResult result;
    std::vector<Token> tokens;
    CompileError lexError;
    if (!Tokenize(source, tokens, lexError)) {
        result.errorLine = lexError.line;
        result.error = lexError.text;
        return result;
    }
    auto program = std::make_unique<Program>();
    try {
        // The parser fills the program that the Resolver then searches, so the Resolver cannot
        // start earlier.
        Parser(std::move(tokens), library, *program).ParseModule();
        Resolver resolver(*program, library);
        resolver.RunGlobals();
        for (auto& [key, proc] : program->procs)
            resolver.Run(*proc);
        // Looked up last, so errors inside the procedures are reported before a missing main. A
        // Function main, or one with parameters, does not count.
        const auto main = program->procs.find(QStringLiteral("main"));
        if (main == program->procs.end() || main->second->isFunction || !main->second->params.empty())
            throw Fail{0, QStringLiteral("no Sub main")};
        // Points to a Proc owned by the program's table, so it stays valid when the program is
        // moved into the result.
        program->main = main->second.get();
    } catch (const Fail& f) {
        result.errorLine = f.line;
        result.error = f.text;
        return result;
    }
    result.program = std::move(program);
    return result;
}

} // namespace cadsim::basic
