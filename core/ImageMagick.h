// The ImageMagick command-line tools, run through the process runner.
#pragma once

#include <QString>
#include <QStringList>

// Runs an ImageMagick command line such as `identify -format "%%w" "scan.tif"`, written as it would stand
// in a batch file: Windows quoting, every "%%" standing for "%", an optional "> file". The tool ("identify",
// "convert", ...) is taken from the folder "ImageMagick" beside the program, which is then the working
// folder, else it is the system's ImageMagick 6 binary ("identify-im6.q16") found by os::FindTool. No shell
// is involved and the wait is bounded. With an output list, the list is cleared and receives the lines
// that the command printed. Answers false only when the tool was not found, could not be started or was
// stopped at the time limit.
bool RunImageMagick(const QString& commandLine, QStringList* output);

// What an ImageMagick tool run from an argument vector did.
struct ImageMagickToolResult {
    bool started = false; // found, started and ended within the time limit
    int exitCode = -1;
    QStringList lines;    // what it printed, standard output first
};

// Runs the tool ("convert", ...; found as RunImageMagick finds it) with the arguments, no shell, a bounded
// wait. The shipped policy file is read before the system's own, raising only the resource limits (the
// size of a scan) while the system's coder and path rules still apply. A folder descriptor is handed to
// the tool as its descriptor 3 (os::FolderBeside), for it to write its output in.
ImageMagickToolResult RunImageMagickTool(const QString& tool, const QStringList& args, int folderFd = -1);
