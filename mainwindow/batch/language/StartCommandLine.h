// The main program's command line: a batch file, a CAD code, or the CAD link's own switches.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct TStartCommandLine {
    QString BatchPath;        // empty: no batch file; a 1st parameter that is neither a file, a code nor a
                              // switch is taken as a batch file, which then cannot be read
    bool NoCad = false;       // the 1st parameter is a batch file: CAD type 0, CAD name "(nieokreślony CAD)"
    int CadType = -1;         // a CAD code chose the platform; -1: not chosen here
    int CadVersion = 0;
    bool UseCadSwitches = false; // let the CAD link read its switches from all parameters
};

// Parameters without the program's own name; fileExists tells whether a parameter names a file.
TStartCommandLine ParseStartCommandLine(const QStringList& parameters,
                                        const std::function<bool(const QString&)>& fileExists);
