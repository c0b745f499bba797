// Files: open ("w", "a"), close, print, princ, and load with the drawing's SECURELOAD and TRUSTEDPATHS.
#include "cadsim/lisp/Interpreter.h"
#include "cadsim/lisp/Printer.h"
#include "cadsim/lisp/Reader.h"

#include "platform/os/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cadsim::lisp {

namespace {

// What one file of a program may hold before the write fails (a runaway loop stops here).
constexpr qsizetype kMaxFileBytes = 64 * 1024 * 1024;

// A path written on Windows or here.
QString NativePath(const QString& path)
{
    // Works on a copy, so the caller's text keeps its backslashes: "lib\a.lsp" becomes
    // "lib/a.lsp", a form Qt takes on Windows as well.
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The pointer is borrowed from the file's cell, so use it no longer than that value lives. A file
// already closed fails the test too, which makes a second close, or a print after close, a Lisp
// error.
LispFile* OpenFileArg(Interpreter& in, const Value& v)
{
    if (!Is(v, Type::File) || !v->file() || !v->file()->open)
        in.BadType("streamp", v);
    return v->file();
}

// Appends the text in Windows-1250; plain ASCII, the usual case, without the converter.
void AppendEncoded(QByteArray& bytes, const QString& text)
{
    // Nothing has been appended when the first character beyond ASCII turns up, so converting the
    // whole text there duplicates nothing.
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            bytes += os::ToCp1250(text);
            return;
        }
    // A character below 0x80 is the same single byte in Windows-1250, so the space is made once
    // and filled in place.
    const qsizetype at = bytes.size();
    bytes.resize(at + text.size());
    char* out = bytes.data() + at;
    for (const QChar c : text)
        *out++ = static_cast<char>(c.unicode());
}

// A nil target means the console. Text for a file just gathers in its buffer and reaches the disk
// in CloseFile; the size is tested after the append, so the text that crosses the limit is already
// in the buffer when the error is raised.
void Write(Interpreter& in, const Value& target, const QString& text)
{
    if (target) {
        LispFile* f = OpenFileArg(in, target);
        AppendEncoded(f->bytes, text);
        if (f->bytes.size() > kMaxFileBytes)
            in.Fail(QStringLiteral("insufficient memory"));
    } else
        in.Console(text);
}

// A mode other than "w" or "a" is an error, while a path that cannot be opened gives nil, which
// the program can test.
Value Open(Interpreter& in, Args& a)
{
    const QString path = NativePath(StringArg(in, a[0]));
    const QString mode = StringArg(in, a[1]).toLower();
    if (mode != QLatin1String("w") && mode != QLatin1String("a"))
        in.Fail(QStringLiteral("bad argument value: ") + PrintValue(a[1], PrintStyle::Prin1));
    const QFileInfo info(path);
    // These tests must come before the open below, because opening with "w" already empties an
    // existing file.
    if (path.isEmpty() || !info.absoluteDir().exists() || info.isDir() || !in.FileAllowed(path))
        return nullptr;
    QFile f(path);
    // The open creates or empties the file at once and shows that it can be written. It is closed
    // again straight away, since the content is appended later from the buffer.
    if (!f.open(mode == QLatin1String("w") ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::Append))
        return nullptr;
    f.close();
    auto cell = NewCell(Type::File);
    auto file = std::make_shared<LispFile>();
    file->path = path;
    file->append = mode == QLatin1String("a");
    // Must come before the move below, which leaves the local pointer empty.
    in.TrackFile(file);
    cell->ext = std::move(file);
    return cell;
}

Value Close(Interpreter& in, Args& a)
{
    in.CloseFile(*OpenFileArg(in, a[0]));
    return nullptr;
}

// The text one print or princ writes, built in a buffer that keeps its room between calls.
QString& EmptyLine()
{
    thread_local QString line;
    // One string per thread is handed out again and again, so a caller must be done with it before
    // the next print or princ starts.
    line.resize(0);
    return line;
}

// Puts a newline before the value and a space after it, and returns the value itself, so a print
// can stand inside another expression.
Value Print(Interpreter& in, Args& a)
{
    if (a.empty()) {
        in.Console(QStringLiteral("\n"));
        return in.NullSymbol();
    }
    QString& line = EmptyLine();
    line += QLatin1Char('\n');
    AppendPrinted(line, a[0], PrintStyle::Prin1);
    line += QLatin1Char(' ');
    Write(in, a.size() > 1 ? a[1] : nullptr, line);
    return a[0];
}

// Without arguments it writes nothing and returns the nameless symbol; a program ends with (princ)
// so that no value is echoed.
Value Princ(Interpreter& in, Args& a)
{
    if (a.empty())
        return in.NullSymbol();
    QString& line = EmptyLine();
    AppendPrinted(line, a[0], PrintStyle::Princ);
    Write(in, a.size() > 1 ? a[1] : nullptr, line);
    return a[0];
}

// Whether the file's folder is one of TRUSTEDPATHS (";" between entries; "\..." also trusts subfolders).
bool Trusted(const QString& file, const QString& trustedPaths)
{
    // Compares folders as cleaned text. The entry "C:\lib\..." becomes "C:/lib/...", loses its
    // dots and is cleaned to "C:/lib"; the folder "C:/lib/sub" then matches through the prefix
    // "C:/lib/", while "C:/library" does not, thanks to the added slash.
    const QString folder = QDir::cleanPath(QFileInfo(file).absolutePath());
    for (QString entry : trustedPaths.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        entry = NativePath(entry.trimmed());
        bool subfolders = false;
        if (entry.endsWith(QLatin1String("..."))) {
            subfolders = true;
            entry.chop(3);
        }
        // An entry of just "..." is empty by now. Without this test its prefix would be "/", which
        // begins every absolute Unix path.
        if (entry.isEmpty())
            continue;
        const QString trusted = QDir::cleanPath(entry);
        if (folder == trusted || (subfolders && folder.startsWith(trusted + QLatin1Char('/'))))
            return true;
    }
    return false;
}

// SECURELOAD: 0 loads anything; 1 asks for a file outside TRUSTEDPATHS (the scripted user's typed "load"
// or "always" loads it, anything else refuses); 2 refuses it.
bool MayLoad(Interpreter& in, const QString& path)
{
    const std::optional<Variant> level = in.sim().drawing.Variable(QStringLiteral("SECURELOAD"));
    // A variable that is missing or not numeric counts as 0.
    const int secure = level && level->isNumeric() ? level->toInt32() : 0;
    if (secure <= 0)
        return true;
    const std::optional<Variant> trusted = in.sim().drawing.Variable(QStringLiteral("TRUSTEDPATHS"));
    if (trusted && Trusted(path, trusted->toString()))
        return true;
    // The question is journaled before the answer is taken. Level 2 and above skip this block and
    // go straight to the refusal.
    if (secure == 1) {
        in.sim().journal.Add(QStringLiteral("lisp secureload asks ") + QFileInfo(path).fileName());
        const InputEvent answer = in.sim().input.Take();
        const QString word = answer.text.trimmed().toLower();
        if (answer.kind == InputEvent::Kind::Typed && (word == QLatin1String("load") || word == QLatin1String("always")))
            return true;
    }
    in.sim().journal.Add(QStringLiteral("lisp secureload refuses ") + QFileInfo(path).fileName());
    return false;
}

Value Load(Interpreter& in, Args& a)
{
    const QString name = StringArg(in, a[0]);
    QString path = NativePath(name);
    // "tools" becomes "tools.lsp" even if a file "tools" exists; "tools.v2" gets the ending only
    // when no such file is found.
    if (QFileInfo(path).suffix().isEmpty() || !QFileInfo(path).isFile())
        path += QStringLiteral(".lsp");
    // MayLoad stands last because it can take an answer from the scripted input, which must not
    // happen for a file that could not be loaded anyway. The second argument replaces the error
    // for these refusals, but an error raised while the file runs still reaches the caller.
    if (!QFileInfo(path).isFile() || !in.FileAllowed(path) || !MayLoad(in, path)) {
        if (a.size() > 1)
            return a[1];
        in.Fail(QStringLiteral("LOAD failed: ") + PrintValue(a[0], PrintStyle::Prin1));
    }
    return in.LoadFile(path);
}

// Takes the SimState rather than the interpreter, because the delayed half of a file may be
// written when the interpreter is gone. The file is noted after close, which flushes what QFile
// still buffers.
void AppendToFile(SimState& sim, const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::Append)) {
        f.write(bytes);
        f.close();
        sim.NoteFileWritten(path);
    }
}

} // namespace

// Reads and evaluates one form at a time, so a form can use what earlier ones defined, and an
// error further down leaves their effects in place. The limits of the surrounding evaluation go on
// counting. A file without forms gives nil.
Value Interpreter::LoadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("LOAD failed: \"") + path + QLatin1Char('"'));
    const QString text = os::FromCp1250(f.readAll());
    sim_.journal.Add(QStringLiteral("lisp load ") + QFileInfo(path).fileName());
    Reader reader(text, [this](const QString& upper) { return Intern(upper); });
    Value last;
    Value form;
    while (reader.Next(form))
        last = Eval(form);
    return last;
}

// A file closed before is left alone, so the destructor can call this for files the program has
// closed itself.
void Interpreter::CloseFile(LispFile& file)
{
    if (!file.open)
        return;
    file.open = false;
    QByteArray bytes;
    // Swapping empties the file's buffer, so the same bytes cannot be appended twice.
    bytes.swap(file.bytes);
    if (sim_.faults.WritesInParts(bytes.size())) {
        // The rest comes when the command that writes the file ends.
        const qsizetype half = bytes.size() / 2;
        // With 101 bytes, 50 are written now and 51 later. The rest is copied out before truncate
        // cuts it off, and the path is held by value because the LispFile may be gone by then.
        sim_.AtCommandEnd([sim = &sim_, path = file.path, rest = bytes.mid(half)] { AppendToFile(*sim, path, rest); });
        bytes.truncate(half);
    }
    AppendToFile(sim_, file.path, bytes);
}

// The two numbers are the least and most arguments; Apply checks them before the call, which is
// why the functions above index a[0] without a test.
void DefineFileFunctions(Interpreter& in)
{
    in.Define("open", Open, 2, 2);
    in.Define("close", Close, 1, 1);
    in.Define("print", Print, 0, 2);
    in.Define("princ", Princ, 0, 2);
    in.Define("load", Load, 1, 2);
}

} // namespace cadsim::lisp
