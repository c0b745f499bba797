// What the grid generator's button needs of the window that holds it.
#pragma once

#include <QString>

#include <functional>
#include <initializer_list>

class QObject;

class TGridButtonHost {
public:
    virtual ~TGridButtonHost() = default;

    // A component of the window by its given name, without regard to case; null when none.
    virtual QObject* Component(const QString& name) const = 0;
    // Runs the command when the button is clicked, unless a wait is running.
    virtual void GuardCommand(QObject* target, std::function<void()> command) = 0;
    // Enables or disables the named commands; a name no longer in the window is passed over.
    virtual void SetCommandsEnabled(std::initializer_list<const char*> names, bool enable) = 0;
    virtual int CadTypeValue() const = 0;
    // The map sheet that the source raster's file name gives, or empty.
    virtual QString DefaultMapSheet() const = 0;
};
