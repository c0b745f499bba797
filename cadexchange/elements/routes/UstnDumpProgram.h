// The MicroStation BASIC program that writes an element dump: every element of the design file (or
// of a reference attachment), the selection (else the fence), the element the user points at, or the
// element at a file position, each with its components.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace elements::routes {

struct UstnDumpFiles {
    QString dump;      // D, the dump
    QString point;     // Q, the data point of mode 3
    QString reference; // A, a reference attachment's number (empty: the active file)
    QString prompt;    // P, shown in mode 3
    int64_t filePos = 0; // mode 4's element
};

// The program's lines for the base mode (0 to 4); v8 reads level codes and names too. The paths must
// fit in a string literal; a double quote of the prompt becomes a blank.
QStringList UstnDumpProgram(int baseMode, bool v8, const UstnDumpFiles& files);

} // namespace elements::routes
