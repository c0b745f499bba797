// What the jobs that bring rasters in and out need of the window that holds them: its components and
// commands, the raster list with the source and destination, the CAD in use and the window's place
// before the CAD.
#pragma once

#include "calibration/RasterRecord.h"

#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>

class QAction;
class QMenu;
class QObject;

class TRasterInOutHost {
public:
    virtual ~TRasterInOutHost() = default;

    // A component of the window by its given name, without regard to case; null when none.
    virtual QObject* Component(const QString& name) const = 0;
    // Runs the command when the button is clicked or the item chosen, unless a wait is running.
    virtual void GuardCommand(QObject* target, std::function<void()> command) = 0;
    // Enables or disables the named commands; a name no longer in the window is passed over.
    virtual void SetCommandsEnabled(std::initializer_list<const char*> names, bool enable) = 0;
    // A new item of the menu, a component of the window by that name; a separator without a caption.
    virtual QAction* MenuItem(QMenu* menu, const char* name, const char* caption) = 0;
    // Opens the named menu below the named control.
    virtual void PopupBelow(const char* menu, const char* control) = 0;

    virtual int CadTypeValue() const = 0;
    virtual QString CadName() const = 0;

    // --- the raster list, the source and the destination ---
    virtual PRas SourceRaster() const = 0;
    virtual PRas DestinationRaster() const = 0;
    virtual void SetSrcRas(PRas ras) = 0;
    virtual void SetDstRas(PRas ras) = 0;
    virtual QList<PRas>& RasLst() = 0;
    virtual void UpdateRasterList() = 0;
    // The source's mark in the list view.
    virtual void UpdateRasterListSrcInfo() = 0;
    virtual PRas GetRasterFromRasLstByFilePath(const QString& filePath) const = 0;
    // The selected items' records when the list and its view are in step, else none.
    virtual QList<PRas> SelectedRasters() const = 0;
    // The one selected item's record when the list and its view are in step, else null.
    virtual PRas SingleSelectedRaster() = 0;
    // Calls the callback for each (selected) raster from the last item to the first; false when no
    // call was made or any call failed.
    using TProcessRastersCallback = std::function<void(PRas& ras, bool& Continue, QString& strparam, void* otherparam)>;
    virtual bool ProcessRasters(const TProcessRastersCallback& callback, bool onlySelected, QString& strparam,
                                void* otherparam) = 0;
    // Loads the raster's image; false (the failure shown) when it could not be loaded.
    virtual bool LoadRasterForEditing(PRas ras) = 0;
    // Frees the record unless the list, the source or the destination still holds it; null either way.
    virtual void ReleaseRas(PRas& ras) = 0;

    // The window behind the CAD while the person picks there, and in front again.
    virtual void SendMainWindowBack() = 0;
    virtual void BringMainWindowFront() = 0;
};
