// The fast calibration's walk over the CAD: the command breaker's files, the port of the general CAD
// services, the IntelliCAD family's point objects, and the walk as a MicroStation BASIC macro.
#pragma once

#include "cadexchange/GridWalk.h"

#include <QString>
#include <QStringList>
#include <memory>

struct TRas;

// The command breaker's protocol files in the temporary folder: the busy file while the run lasts,
// the break file when the user breaks it.
QString GridBusyFile();
QString GridBreakFile();

// The translated texts of the walk.
struct TGridWalkTexts {
    QString click;       // "Wskaż punkt na rastrze:"
    QString column;      // "kolumna"
    QString row;         // "wiersz"
    QString commandName; // MicroStation: the command name shown ("Kalibracja na siatkę")
    QString broken;      // MicroStation: the message when broken ("Przerwano wskazywanie punktów siatki.")
};

// Every CAD but MicroStation and the IntelliCAD family's point objects: the CAD services' point input,
// view centring and lines. source: the source raster for the pixel test (null: none).
class TGridWalkCadPort : public TGridWalkPort {
public:
    TGridWalkCadPort(TGridWalkTexts texts, const TRas* source);
    bool Broken() override;
    void Centre(double east, double north) override;
    bool Ask(int col, int row, double designEast, double designNorth, double& east, double& north) override;
    void Draw(double east1, double north1, double east2, double north2) override;
    bool ToPixels(double east, double north, int& column, int& row) override;

protected:
    QString Prompt(int col, int row) const;
    TGridWalkTexts texts_;
    const TRas* source_;
};

// The IntelliCAD family with its point objects: late-bound calls on the objects that
// AcquireCadObjects filled. Open answers false when the objects are not usable; the link must be
// open (ConnectCad) while the port is used. An error of the automation layer other than a cancelled
// point raises.
class TGridWalkIcadPort : public TGridWalkCadPort {
public:
    using TGridWalkCadPort::TGridWalkCadPort;
    bool Open();
    void Centre(double east, double north) override;
    bool Ask(int col, int row, double designEast, double designNorth, double& east, double& north) override;
    void Draw(double east1, double north1, double east2, double north2) override;

private:
    struct Objects;
    std::shared_ptr<Objects> objects_;
};

// The walk as a MicroStation BASIC program: the same algorithm and start values, the break test on
// breakFile, the column vector from the source raster and the detection with its placement (source
// null: no source raster, no detection).
QStringList GridWalkMacro(const TGridWalkSetup& setup, const TGridWalkTexts& texts, const QString& breakFile,
                          const TRas* source);
