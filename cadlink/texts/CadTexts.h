// Every text that leaves the program for the CAD, one rule per place it lands in: what is escaped there
// and what is refused. A refused text is logged and raises TextRefused before anything is sent, so the
// CAD operation around it ends as its failure; callers build all their texts before the first send.
// Common to every place: the text goes as Windows-1250 bytes, so a character without a Windows-1250
// code is refused, and so is every control character (NUL and ESC among them) that the rule does not
// escape.
#pragma once

#include <QString>
#include <stdexcept>

namespace cadtext {

enum class Target {
    LispString,   // an AutoLISP string: "\" and the quote escaped, CR and LF as \r and \n
    CommandLine,  // a string typed at an AutoCAD-like command line, in quotes: no quote inside
    Keyin,        // a part of a MicroStation keyin: no ";" (it would start a keyin of its own), no quote
    BasicString,  // a MicroStation BASIC string literal: the quote doubled
    BasicPrompt,  // a BASIC string literal shown to the user: line ends and quotes become blanks
    VbaRequest,   // a value in a request file that a VBA macro reads, maybe in quotes: no quote inside
    ExchangeLine, // one line of an exchange file or a macro file: a tab stays
    DxfValue,     // the value line of a DXF group
    // Answers typed at an AutoCAD-like prompt, where a blank or CR answers it and a leading "(" or "!"
    // is read as AutoLISP. No escape exists there.
    AcadFileAnswer, // INSERT's block name or file: in quotes when needed, no quote inside, not empty
    AcadNameAnswer, // a layer or line-type name: in quotes when needed, no quote inside, not empty
    AcadTextAnswer, // one line at the text prompt, taken as it stands: not empty, no leading blank, "(" or "!"
};

// A text that the target's rule refuses; what() tells the target, the reason and the text.
class TextRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why the target refuses the text (a short phrase), or an empty text when it takes it.
QString Refusal(Target target, const QString& text);
// Whether the target takes the text; a refusal is logged.
bool Sendable(Target target, const QString& text);
// Throws TextRefused (and logs) unless the target takes the text; answers the text.
const QString& Checked(Target target, const QString& text);

// The text as it stands in the target; throws TextRefused (logged) when the rule refuses it.
QString LispString(const QString& text);        // "..." with the escapes
QString CommandLineString(const QString& text); // "..."
QString Keyin(const QString& text);             // the text itself
QString BasicString(const QString& text);       // "..."
QString BasicPrompt(const QString& text);       // "..."
QString VbaRequest(const QString& text);        // the text itself
QString ExchangeLine(const QString& text);      // the text itself
QString DxfValue(const QString& text);          // the text itself

// AutoCAD prompt answers. A name that holds a blank or begins with "(" or "!" goes in quotes, which these
// prompts take as the name itself.
QString AcadFileAnswer(const QString& path);     // every "\" doubled, then quoted when needed
QString AcadLayerAnswer(const QString& name);    // AcadLayerName, then quoted when needed
QString AcadLinetypeAnswer(const QString& name); // AcadLinetypeName, then quoted when needed
QString AcadTextAnswer(const QString& line);     // the line itself: -TEXT takes no quotes, and reads a
                                                 // leading "(" or "!" as AutoLISP under TEXTEVAL 1
// The names as the drawing gets them, by a command or by automation: < > / " : \ ? , = | * of a layer
// made "_"; every "/" of a line type made a blank.
QString AcadLayerName(const QString& name);
QString AcadLinetypeName(const QString& name);

// MicroStation names (level, cell, line style): every ";" made "_"; a level also has < > | ? . " * , = ' &
// made "_". What goes into a keyin is then a Keyin.
QString UstnName(const QString& name);
QString UstnLevelName(const QString& name);
QString UstnNameKeyin(const QString& name);      // Keyin(UstnName(name))

// A prompt as MicroStation shows it, in the BASIC program and in the wait window's caption: every CR,
// LF and double quote made a blank.
QString UstnPrompt(const QString& text);

// The second wall, where a whole command or keyin is sent: no control character but what the builders
// put there on purpose. A keyin holds none; an AutoCAD command line holds CR (the prompts' Enter), and
// ESC only where a command begins or ends (the command prefix, the closing cancel). A refusal is logged.
bool SendableCommand(const QString& command, bool keyin);

// The file's absolute path with "." and ".." resolved and doubled separators merged: what a route hands
// to the CAD, which would resolve a relative path against its own folder. Relative paths are taken from
// the program's current folder, where the program's own readers found the file. A path in the CAD's own
// absolute form (a drive letter, or a UNC path "\\server\share") goes as it stands.
QString SentPath(const QString& path);
// The file's name in a path of this system's or of the CAD's form: what follows the last "/" or "\".
QString FileNameOf(const QString& path);

} // namespace cadtext
