/*
 * Builds the window shown before pairs of points are clicked and carries its settings from one use
 * to the next. The constructor gives each control a default, then calls FormCreate, which loads
 * the stored states over the defaults. Start saves the states and closes with mrOk, while Cancel
 * closes without saving. Loading and saving share the list from StateControls, so a control added
 * to the window is remembered once it is listed there.
 */
#include "mainwindow/calpage/GetCalPts.h"

#include "core/AppIniFile.h"
#include "core/vtDebug.h"
#include "core/widgets/VtIniFileTools.h"
#include "platform/ui/DialogService.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TGetCalPtsFrm::TGetCalPtsFrm(QWidget* parent)
    : ui::Form(parent, QStringLiteral("GetCalPtsFrm"), QStringLiteral("TGetCalPtsFrm"))
{
    setWindowTitle(QStringLiteral("Wskazywanie punktów dostosowania"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);
    const auto check = [this](const char* name, const char* caption, bool checked) {
        auto* b = Add(new QCheckBox(QString::fromUtf8(caption), this), QLatin1String(name), QStringLiteral("TCheckBox"));
        b->setChecked(checked);
        return b;
    };
    const auto edit = [this](const char* name, const char* text) {
        return Add(new QLineEdit(QString::fromUtf8(text), this), QLatin1String(name), QStringLiteral("TEdit"));
    };
    CheckBoxCpVectorPlace = check("CheckBoxCpVectorPlace", "Kreśl linie po wskazaniu pary punktów", true);
    layout->addWidget(CheckBoxCpVectorPlace);
    auto* grid = new QGridLayout;
    CheckBoxCpVectorSetLayer = check("CheckBoxCpVectorSetLayer", "Ustaw warstwę:", true);
    EditCpVectorLayer = edit("EditCpVectorLayer", "Sheetsmith");
    CheckBoxCpVectorSetColor = check("CheckBoxCpVectorSetColor", "Ustaw kolor:", false);
    EditCpVectorColor = edit("EditCpVectorColor", "0");
    CheckBoxCpVectorSetWeight = check("CheckBoxCpVectorSetWeight", "Ustaw grubość:", false);
    EditCpVectorWeight = edit("EditCpVectorWeight", "0");
    CheckBoxCpVectorSetLStyle = check("CheckBoxCpVectorSetLStyle", "Ustaw styl:", false);
    EditCpVectorLStyle = edit("EditCpVectorLStyle", "0");
    // Each row pairs a tick box with the text it governs, and the position in the array gives the
    // grid row.
    const std::pair<QCheckBox*, QLineEdit*> rows[] = {{CheckBoxCpVectorSetLayer, EditCpVectorLayer},
                                                      {CheckBoxCpVectorSetColor, EditCpVectorColor},
                                                      {CheckBoxCpVectorSetWeight, EditCpVectorWeight},
                                                      {CheckBoxCpVectorSetLStyle, EditCpVectorLStyle}};
    int r = 0;
    for (const auto& [box, text] : rows) {
        grid->addWidget(box, r, 0);
        grid->addWidget(text, r++, 1);
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    BtnStart = Add(new QPushButton(QStringLiteral("Start"), this), QStringLiteral("BtnStart"), QStringLiteral("TButton"));
    BtnCancel = Add(new QPushButton(QStringLiteral("Anuluj"), this), QStringLiteral("BtnCancel"), QStringLiteral("TButton"));
    BtnStart->setDefault(true);
    // The click handler stores the settings, while the modal result set below closes the window;
    // the handler has no say in the closing.
    connect(BtnStart, &QPushButton::clicked, this, &TGetCalPtsFrm::BtnStartClick);
    ui::SetModalResult(BtnStart, ui::mrOk);
    ui::SetModalResult(BtnCancel, ui::mrCancel);
    buttons->addWidget(BtnStart);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    // Must come last: StateControls hands out the member pointers, which have no value until the
    // controls above are made.
    FormCreate();
}

// The one place that decides which controls are remembered; the two buttons are left out, as they
// carry no setting.
QList<QObject*> TGetCalPtsFrm::StateControls() const
{
    return {CheckBoxCpVectorPlace,     CheckBoxCpVectorSetLayer, EditCpVectorLayer,
            CheckBoxCpVectorSetColor,  EditCpVectorColor,        CheckBoxCpVectorSetWeight,
            EditCpVectorWeight,        CheckBoxCpVectorSetLStyle, EditCpVectorLStyle};
}

void TGetCalPtsFrm::FormCreate()
{
    TAppIniBracket ini;
    LoadControlsState(*ini, StateControls());
}

void TGetCalPtsFrm::BtnStartClick()
{
    // Saving is a convenience, so a failure is logged and the clicking still starts. The settings
    // file is opened inside the try so that an error in opening it ends here too.
    try {
        TAppIniBracket ini;
        SaveControlsState(*ini, StateControls());
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("The clicking window's settings were not saved: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}
