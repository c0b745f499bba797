#include "calibration/run/CalSetup.h"

#include "calibration/run/CalMessages.h"
#include "calibration/CalibrationState.h"
#include "core/MessageText.h"
#include "core/widgets/VeltValEdit.h"
#include "core/widgets/VtLang.h"
#include "platform/os/TextCodec.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

constexpr double Pi = 3.141592653589793;

} // namespace

TCalSetupFrm::TCalSetupFrm(QWidget* parent)
    : ui::Form(parent, QStringLiteral("CalSetupFrm"), QStringLiteral("TCalSetupFrm"))
{
    setWindowTitle(QStringLiteral("Ustawienia kalibracji"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(462, 320);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    Label1 = Add(new QLabel(QStringLiteral("Parametry transformacji:"), this), QStringLiteral("Label1"),
                 QStringLiteral("TLabel"));
    Label1->move(8, 8);
    Memo1 = Add(new QPlainTextEdit(this), QStringLiteral("Memo1"), QStringLiteral("TMemo"));
    Memo1->setGeometry(8, 27, 446, 118);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette face = Memo1->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    Memo1->setPalette(face);

    GroupBoxRasterRotation = Add(new QGroupBox(QStringLiteral("Obrót rastra"), this),
                                 QStringLiteral("GroupBoxRasterRotation"), QStringLiteral("TGroupBox"));
    GroupBoxRasterRotation->setGeometry(8, 151, 446, 66);
    auto radio = [this](const char* name, const QString& caption, int left, int top) {
        auto* r = Add(new QRadioButton(caption, GroupBoxRasterRotation), QString::fromLatin1(name),
                      QStringLiteral("TRadioButton"));
        r->move(left, top);
        connect(r, &QRadioButton::toggled, this, [this] { RadioButtonRotOtherClick(); });
        return r;
    };
    RadioButtonRotZero = radio("RadioButtonRotZero", QStringLiteral("bez obrotu"), 7, 16);
    RadioButtonRotOptimal = radio("RadioButtonRotOptimal", QStringLiteral("optymalny"), 208, 16);
    RadioButtonRotSame = radio("RadioButtonRotSame", QStringLiteral("jak raster źródłowy"), 7, 39);
    RadioButtonRotOther = radio("RadioButtonRotOther", QStringLiteral("inny:"), 208, 39);
    EditRot = Add(new TValEdit(GroupBoxRasterRotation), QStringLiteral("EditRot"), QStringLiteral("TValEdit"));
    EditRot->setGeometry(294, 38, 115, 21);
    EditRot->SetPrecision(-1);
    EditRot->setText(QStringLiteral("0"));
    RadioButtonRotZero->setChecked(true);
    EditRot->setEnabled(false);

    CheckBoxOverwriteSrcRaster = Add(new QCheckBox(QStringLiteral("Zastąp raster źródłowy"), this),
                                     QStringLiteral("CheckBoxOverwriteSrcRaster"), QStringLiteral("TCheckBox"));
    CheckBoxOverwriteSrcRaster->setGeometry(16, 223, 438, 17);
    connect(CheckBoxOverwriteSrcRaster, &QCheckBox::toggled, this,
            [this](bool checked) { CheckBoxOverwriteSrcRasterClick(checked); });

    Label2 = Add(new QLabel(this), QStringLiteral("Label2"), QStringLiteral("TLabel"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->move(96, 256);
    BitBtn1 = Add(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
    BitBtn1->setGeometry(96, 281, 129, 33);
    BitBtn1->setDefault(true);
    ui::SetModalResult(BitBtn1, ui::mrOk);
    BitBtn2 = Add(new QPushButton(QStringLiteral("Anuluj"), this), QStringLiteral("BitBtn2"),
                  QStringLiteral("TBitBtn"));
    BitBtn2->setGeometry(231, 281, 129, 33);
    ui::SetModalResult(BitBtn2, ui::mrCancel);
}

void TCalSetupFrm::RadioButtonRotOtherClick() { EditRot->setEnabled(RadioButtonRotOther->isChecked()); }

void TCalSetupFrm::CheckBoxOverwriteSrcRasterClick(bool checked)
{
    if (!checked)
        return;
    const PRas src = CalState().SourceRaster;
    const QString name = src ? QFileInfo(src->FilePath).fileName() : QString();
    const QString question = FilledMessage(TranslateMsg(QStringLiteral("msg40"),
                                          QStringLiteral("Spowoduje to zastąpienie pliku %s. Czy chcesz kontynuować?")), {name});
    if (ShowCalMessage(question, ui::MsgDlgType::Warning, ui::mbOK | ui::mbCancel) != ui::mrOk) {
        const QSignalBlocker block(CheckBoxOverwriteSrcRaster);
        CheckBoxOverwriteSrcRaster->setChecked(false);
    }
}

void TCalSetupFrm::done(int result)
{
    if (result == ui::mrOk && RadioButtonRotOther->isChecked() && !EditRot->IsValid()) {
        EditRot->setFocus();
        EditRot->selectAll();
        return;
    }
    ui::Form::done(result);
}

void TCalSetupFrm::PrepareForRun(const QString& runText, bool rotationSupported, double helmertAngle)
{
    Label2->setText(TranslateMsg(QStringLiteral("msg21"), QStringLiteral("Kontynuować kalibrację rastra?")));
    Label2->adjustSize();
    Memo1->setPlainText(os::SplitLines(runText).join(QLatin1Char('\n')));
    if (!rotationSupported) {
        // A rotated raster could not be placed: the one choice left must be the checked one.
        RadioButtonRotZero->setChecked(true);
        for (QRadioButton* r : {RadioButtonRotOptimal, RadioButtonRotSame, RadioButtonRotOther})
            r->setEnabled(false);
    } else if (std::abs(helmertAngle) > 5 && RadioButtonRotOptimal->isEnabled()) {
        RadioButtonRotOptimal->setChecked(true);
    }
}

double TCalSetupFrm::NewRasterRotation(double helmertAngle, double sourceRotation) const
{
    if (RadioButtonRotOptimal->isChecked())
        return -helmertAngle * Pi / 180;
    if (RadioButtonRotSame->isChecked())
        return sourceRotation;
    if (RadioButtonRotOther->isChecked())
        return -EditRot->Value() * Pi / 180;
    return 0;
}

TCalSetupFrm& CalSetupWindow()
{
    TCalibrationState& state = CalState();
    if (!state.CalSetupForm)
        state.CalSetupForm = new TCalSetupFrm(nullptr);
    return *state.CalSetupForm;
}

void FreeCalSetupWindow()
{
    delete CalState().CalSetupForm;
    CalState().CalSetupForm = nullptr;
}
