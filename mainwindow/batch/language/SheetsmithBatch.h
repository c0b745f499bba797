// The batch and DDE command language: one command per line, Polish keywords, Polish error texts.
// The interpreter works on a host (the main window) through TBatchHost, so it runs without a window
// in the tests.
#pragma once

#include "calibration/CalMode.h"
#include "calibration/CalibrationState.h"
#include "calibration/KalProgress.h"

#include <QString>
#include <QStringList>

// The answers of the commands; BatchError(beNone) is empty (done).
enum TBatchError {
    beNone,
    beRasterNotFound,
    beWrongParameterCount,
    beRasterLoadFailed,
    beNoSourceRaster,
    beBadNumberFormat,
    beNoSourceRasterRecord,
    beFileNotFound, // followed by the path
    beNoCadPlatform,
    beUnknownMethod,
    beBadParameter,
    beUnknownCommand,
    beCpLoadFailed,
    beAttachFailed,
    beWorldFileFailed,
    beBatchFileUnreadable,
    beOutOfMemory,
};
QString BatchError(TBatchError error);

// The calibration state, whose BatchPath, OutputPath, ReportPath, SendToCad and CloseAfter the
// commands set.
using TBatchFlags = TCalibrationState;

// What the commands need of the main window.
class TBatchHost {
public:
    virtual ~TBatchHost() = default;

    virtual TBatchFlags& Flags() = 0;
    virtual int CadType() const = 0;
    virtual bool MainWindowVisible() const = 0;

    virtual bool HasSourceRaster() const = 0;
    virtual bool SourceBitmapLoaded() const = 0;
    virtual bool HasDestinationRaster() const = 0;
    virtual bool DestinationBitmapLoaded() const = 0;

    // A new record of the file with the placement (x northing, y easting of the lower-left corner,
    // extents along up and right; a zero extent follows from the other), square pixels, made the
    // source. With onePixelUnit the record lies at (0, 0) with one drawing unit per pixel.
    virtual bool LoadSourceRaster(const QString& path, double x, double y, double dimx, double dimy,
                                  bool onePixelUnit) = 0;
    // One control point into the table; false when it could not be written.
    virtual bool PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast) = 0;
    virtual void ClearCpTable() = 0;
    // Detailed layout on the calibration page.
    virtual void ShowCalibrationTable() = 0;
    virtual bool LoadCpFromFile(const QString& path) = 0;
    // Calibration run in the mode (calibrate, or parameters only); answers an error text, empty when the
    // run could start.
    virtual QString Calibrate(TCalMode mode) = 0;
    // Attaching the raster in the drawing and writing its world file; false when it failed.
    virtual bool AttachRaster(bool destination) = 0;
    virtual bool SaveWorldFile(bool destination) = 0;
    virtual void SelectCalMethod(TCalMethod method) = 0;
    virtual void SetHausbrandt(bool on) = 0;
    virtual void CloseMainWindow() = 0;

    // Shows a failed line: the line as read, a line break and the answer.
    virtual void ShowBatchError(const QString& line, const QString& error) = 0;
};

// Executes one command line; answers its error text, empty when done. A command that runs out of
// memory ends as its failure (logged, answering beOutOfMemory's text).
QString ExecuteBatchCommand(TBatchHost& host, const QString& line);

// Runs lines as a batch file or a DDE request does: in order while the main window is visible,
// skipping empty lines and comments ("'" as the first character), showing every failure.
// Answers the number of failed lines.
int RunBatchLines(TBatchHost& host, const QStringList& lines);

// A line as it may be echoed to a person or a terminal: control characters (NUL included) as "\xNN",
// at most maxChars characters of the line, the rest counted ("... (12345 more characters)").
QString EchoedLine(const QString& line, qsizetype maxChars = 200);

// Runs a batch command file in batch mode (BatchPath set, cleared with ReportPath at the end).
// Answers the number of failed lines; an unreadable file, or one past the bound of a file of rows,
// counts as one failure and runs no line.
int RunBatchCommandFile(TBatchHost& host, const QString& path);

// The raster file that the batch file's first command line loads ("wczytajraster" with its file present
// and as many tokens as the command takes); empty when its first command is another, or the file cannot
// be read.
QString FirstLoadedRaster(const QString& path);
