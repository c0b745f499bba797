// What the calibration page needs of the window that holds it: its components and commands, the
// source and destination rasters, the CAD in use and the window's place before the CAD.
#pragma once

#include "calibration/RasterRecord.h"

#include <QString>

#include <functional>
#include <initializer_list>

class QObject;

class TCalibrationPageHost {
public:
    virtual ~TCalibrationPageHost() = default;

    // A component of the window by its given name, without regard to case; null when none.
    virtual QObject* Component(const QString& name) const = 0;
    // Runs the command when the button is clicked or the item chosen, unless a wait is running.
    virtual void GuardCommand(QObject* target, std::function<void()> command) = 0;
    // Enables or disables the named commands; a name no longer in the window is passed over.
    virtual void SetCommandsEnabled(std::initializer_list<const char*> names, bool enable) = 0;

    virtual PRas SourceRaster() const = 0;
    virtual PRas DestinationRaster() const = 0;
    virtual int CadTypeValue() const = 0;

    // The window behind the CAD while points are picked there, and in front again.
    virtual void SendMainWindowBack() = 0;
    virtual void BringMainWindowFront() = 0;
    // A failure of a command, shown as the batch and DDE lines show theirs.
    virtual void ReportCommandError(const QString& text) = 0;
};
