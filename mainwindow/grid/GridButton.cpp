// Members of TZevEdu: the grid generator's button.
// The grid generator's button: the window is created once and shown again at each press.
#include "mainwindow/ZevEdu.h"

#include "cadlink/CadLink.h"
#include "mainwindow/grid/GSiatki.h"

#include <QComboBox>

void TZevEdu::WireGridCommands()
{
    QObject* target = Component(QStringLiteral("SBtnGenSiatki"));
    GuardCommand(target, [this] { SBtnGenSiatkiClick(); });
    commandGuard_->SetCommandEnabled(target, true);
}

void TZevEdu::SBtnGenSiatkiClick()
{
    if (CadTypeValue() == cadNone)
        return;
    if (GenSiatkiF && GenSiatkiF->windowTitle().isEmpty())
        GenSiatkiF->setWindowTitle(QStringLiteral(" "));
    if (!GenSiatkiF) {
        GenSiatkiF = new TGenSiatkiF(options.MapScaleDenominator, this);
        GenSiatkiF->setWindowFlag(Qt::Window, true);
        GenSiatkiF->move(pos());
    }
    const QString sheet = GetDefaultMapId();
    if (!sheet.isEmpty())
        GenSiatkiF->domyslnegodlo = sheet;
    if (!GenSiatkiF->isVisible()) {
        GenSiatkiF->CBsc->setEditText(QString::number(options.MapScaleDenominator));
        GenSiatkiF->show();
    }
    GenSiatkiF->SetTopMost(true);
}
