// The grid generator's button: the generator's window is made at the first press and shown again at
// each later one, until it is destroyed.
#pragma once

#include "mainwindow/grid/GridButtonHost.h"

#include <QPointer>

class QWidget;
class TGenSiatkiF;

class TGridButton {
public:
    // The window is the generator's owner; the scale is the program's, which the generator updates.
    TGridButton(TGridButtonHost& host, QWidget& window, int& mapScale);

    void Wire();
    // Opens the generator's window, or shows it again.
    void SBtnGenSiatkiClick();
    // The kept window (null before the first opening and after it was destroyed).
    TGenSiatkiF* GenSiatkiF() const;

private:
    TGridButtonHost& host_;
    QWidget& window_;
    int& mapScale_;
    QPointer<TGenSiatkiF> generator_;
};
