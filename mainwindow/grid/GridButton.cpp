/*
 * Connects the grid button to one generator window, which is created when needed, shares the
 * program's map scale and receives the host's default sheet name if there is one.
 */
#include "mainwindow/grid/GridButton.h"

#include "cadlink/CadLink.h"
#include "mainwindow/grid/GSiatki.h"

#include <QComboBox>

TGridButton::TGridButton(TGridButtonHost& host, QWidget& window, int& mapScale)
    : host_(host), window_(window), mapScale_(mapScale)
{
}

TGenSiatkiF* TGridButton::GenSiatkiF() const
{
    return generator_;
}

void TGridButton::Wire()
{
    host_.GuardCommand(host_.Component(QStringLiteral("SBtnGenSiatki")), [this] { SBtnGenSiatkiClick(); });
    host_.SetCommandsEnabled({"SBtnGenSiatki"}, true);
}

void TGridButton::SBtnGenSiatkiClick()
{
    if (host_.CadTypeValue() == cadNone)
        return;
    if (generator_ && generator_->windowTitle().isEmpty())
        generator_->setWindowTitle(QStringLiteral(" "));
    if (!generator_) {
        generator_ = new TGenSiatkiF(mapScale_, &window_);
        generator_->setWindowFlag(Qt::Window, true);
        generator_->move(window_.pos());
    }
    const QString sheet = host_.DefaultMapSheet();
    if (!sheet.isEmpty())
        generator_->domyslnegodlo = sheet;
    // The scale is filled in only while the window is not visible, so a press with the window open
    // keeps what the user has typed into CBsc.
    if (!generator_->isVisible()) {
        generator_->CBsc->setEditText(QString::number(mapScale_));
        generator_->show();
    }
    generator_->SetTopMost(true);
}
