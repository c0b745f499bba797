// The grid generator's window: the range, the step, the kind of grid and its drawing into the CAD
// (single drawing calls, MicroStation BASIC or the CAD-side VBA macro) or its export as text.
#pragma once

#include "platform/ui/Component.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class TValEdit;
struct TGridNodes;

class TGenSiatkiF : public ui::Form {
    Q_OBJECT
public:
    // mapScale: the program's "MapScaleDenominator", which the window reads when shown anew and sets
    // when it closes.
    explicit TGenSiatkiF(int& mapScale, QWidget* parent = nullptr);
    ~TGenSiatkiF() override;

    QString domyslnegodlo;

    TValEdit* exmin;
    TValEdit* eymin;
    TValEdit* exmax;
    TValEdit* eymax;
    QPushButton* BitBtnSize;
    QMenu* MenuSize;
    QAction* Wszystkieelementynarysunku1;
    QAction* Zaznaczoneelementy1;
    QAction* Napodtawiegodamapyukad19651;
    QAction* WnaRmnu;
    QCheckBox* ChBround;
    QGroupBox* RGstep;
    QComboBox* CBsc;
    TValEdit* estep;
    QGroupBox* RGout;
    QComboBox* AcBlk;
    QLineEdit* Edtprzedr;
    QPushButton* BtnDraw;
    QPushButton* BtnTxt;
    QPushButton* BitBtn2;

    int StepItem() const;
    void SetStepItem(int item);
    // The kind of the chosen item of RGout (0 cells or blocks, 1 crosses, 2 numbers, 3 sheet division).
    int OutKind() const;
    void SetOutKind(int kind);
    // Whether the item of that kind is offered.
    bool OffersKind(int kind) const;

    void FormShow();
    void FormClose();
    void BitBtnSizeClick();
    void Wszystkieelementynarysunku1Click();
    void Zaznaczoneelementy1Click();
    void Napodtawiegodamapyukad19651Click();
    void WnaRmnuClick();
    // Draws the grid, or exports it when exporting is set (the export button).
    void BtnDrawClick(bool exporting = false);
    void BtnTxtClick() { BtnDrawClick(true); }

    void SetTopMost(bool on);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The paths of BtnDrawClick (GSiatkiDraw.cpp).
    void DrawBySingleCalls(int kind, const TGridNodes& nodes, const QString& block, const QString& breakFile);
    void DrawSheets(const TGridNodes& nodes);
    void DrawByUstnMacro(int kind, const TGridNodes& nodes, const QString& breakFile);
    void DrawByVbaMacro(int kind, const TGridNodes& nodes, const QString& block, const QString& breakFile);
    void ExportNodes(const TGridNodes& nodes);
    // The block's drawing file for kind 0 on the AutoCAD and IntelliCAD families: false when the block is
    // neither in the drawing nor in a file; otherwise the block folder to use while drawing.
    bool BlockFolderFor(const QString& block, QString& folder) const;

    int& mapScale_;
    QButtonGroup* step_;
    QButtonGroup* out_;
};

// The break file that the command breaker creates when the user breaks the drawing.
QString GridGeneratorBreakFile();
