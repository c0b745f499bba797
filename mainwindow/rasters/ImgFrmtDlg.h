// The choice of format, colour mode and compression in which MicroStation saves a raster under another
// name, from the list of export formats that the CAD writes once per run.
#pragma once

#include "platform/ui/Component.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QPushButton;

class TImageFrmtDlg : public ui::Form {
    Q_OBJECT
public:
    // Takes the CAD's list of export formats (CadExportFormatsList); throws std::runtime_error when
    // there is none (the dialog then does not exist, and the next try asks the CAD again).
    TImageFrmtDlg();
    // Forgets the list, so that the next dialog asks the CAD again.
    ~TImageFrmtDlg() override;

    QComboBox* CoBoFrmt;
    QComboBox* CoBoClr;
    QComboBox* CoBoCmpr;
    QCheckBox* ChBSaveGeoRef;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    QString FrmtFltr;
    int FrmtId = 0;
    int ClrId = 0;
    int CmprId = 0;

    void ReadImgFrmt();
    void ReadImgClr(const QString& format);
    void ReadImgCmpr(const QString& format, const QString& colourMode);

private:
    QStringList lines_; // the list of export formats
    static void Fill(QComboBox* box, const QStringList& items);
};
