// Compiles MicroStation BASIC source into a Program: parses statements and expressions, then resolves
// every name (a name with or without its type suffix is one name, case does not matter).
#pragma once

#include "cadsim/basic/Program.h"

#include <QStringList>
#include <map>

namespace cadsim::basic {

// What a library adds to the language: constants, global objects, functions and types.
struct LibraryNames {
    std::map<QString, Value> constants;                // lower-case names
    std::vector<QString> objects;                      // lower-case; Expr::Object slot = index
    std::map<QString, int> functions;                  // lower-case name without suffix -> library function id
    std::map<QString, const RecordType*> records;      // lower-case type names
    QStringList classes;                               // lower-case object class names
};

// The built-in functions of the language itself (Str$, Trim$, LBound, ...): ids below kLibraryFunctions.
constexpr int kLibraryFunctions = 1000;
int BuiltinId(const QString& lowerName);

CompileResult Compile(const QString& source, const LibraryNames& library);

} // namespace cadsim::basic
