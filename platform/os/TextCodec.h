// Text as the system reads and writes it: UTF-8 out; UTF-8 or Windows-1250 in.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace os {

enum class LineEnd { LF, CRLF };

bool IsValidUtf8(const QByteArray& bytes);

// Windows-1250 bytes to text and back (glibc iconv). Characters with no Windows-1250 code become "?".
QString FromCp1250(const QByteArray& bytes);
QByteArray ToCp1250(const QString& text);

// Bytes of a text file to text: a UTF-8 BOM is dropped, a UTF-16 BOM (either order) decodes UTF-16;
// otherwise valid UTF-8 is taken as such, anything else as Windows-1250.
QString DecodeText(const QByteArray& bytes);

// Splits at CR LF, a lone CR and a lone LF; a line end at the very end adds no empty line.
QStringList SplitLines(const QString& text);

// Lines joined with the line end after each line (the last one included), as UTF-8.
QByteArray EncodeLines(const QStringList& lines, LineEnd end);

enum class FileRead { Read, Unreadable, TooLarge };

// Reads a whole regular file of at most maxBytes bytes. The opened file's size is checked before
// anything is read, and the read stops at maxBytes + 1 bytes, so a file that grows meanwhile is refused
// too. bytes is empty unless the answer is Read.
FileRead ReadFileBounded(const QString& path, qint64 maxBytes, QByteArray& bytes);

// A whole text file (UTF-8 or Windows-1250) of at most maxBytes bytes, as ReadFileBounded reads it.
FileRead ReadTextFile(const QString& path, qint64 maxBytes, QString& text);

// A whole text file of the program's own stores (the settings and registry files), without a bound.
// Answers false when it cannot be read.
bool ReadTextFile(const QString& path, QString& text);

} // namespace os
