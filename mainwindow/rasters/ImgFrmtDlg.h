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
    // Has the CAD write the list file when it is missing; throws std::runtime_error when there is still
    // none afterwards (the dialog then does not exist, and the next try asks the CAD again).
    TImageFrmtDlg();
    // Deletes the list file.
    ~TImageFrmtDlg() override;

    QComboBox* CoBoFrmt;
    QComboBox* CoBoClr;
    QComboBox* CoBoCmpr;
    QCheckBox* ChBSaveGeoRef;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    QString lstpath;
    QString FrmtFltr;
    int FrmtId = 0;
    int ClrId = 0;
    int CmprId = 0;

    void ReadImgFrmt();
    void ReadImgClr(const QString& format);
    void ReadImgCmpr(const QString& format, const QString& colourMode);

private:
    // The list file's lines, read anew; throws std::runtime_error when it cannot be read.
    QStringList ListLines() const;
    static void Fill(QComboBox* box, const QStringList& items);
};
