#include "cadlink/windows/Hookplanecpl.h"

#include "cadlink/CadConnect.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadSettings.h"
#include "cadlink/CadVersionCodes.h"
#include "core/MessageText.h"
#include "core/widgets/VtDialogs.h"
#include "core/widgets/VtLang.h"
#include "platform/os/DebugLog.h"
#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {

using Kind = THookplanecplFrm::Option::Kind;

const QString kTempSettings = QStringLiteral("Hookplane\\Temp");

QString Number(int32_t v)
{
    return QString::number(v);
}

} // namespace

QCheckBox* THookplanecplFrm::Check(const char* name, const QString& caption)
{
    auto* box = Add(new QCheckBox(caption), QString::fromLatin1(name), QStringLiteral("TCheckBox"));
    box->setChecked(true);
    connect(box, &QCheckBox::clicked, this, [this] { OptionClick(); });
    return box;
}

QRadioButton* THookplanecplFrm::Radio(const char* name, const QString& caption)
{
    auto* button = Add(new QRadioButton(caption), QString::fromLatin1(name), QStringLiteral("TRadioButton"));
    connect(button, &QRadioButton::clicked, this, [this] { OptionClick(); });
    return button;
}

QWidget* THookplanecplFrm::Sheet(const QString& name) const
{
    for (int i = 0; i < PageControl1->count(); ++i)
        if (PageControl1->widget(i)->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return PageControl1->widget(i);
    return nullptr;
}

void THookplanecplFrm::AddPage(const char* name, const QString& caption, int cadType, int cadVersion,
                               const std::vector<Option>& options)
{
    auto* sheet = Add(new QWidget, QString::fromLatin1(name), QStringLiteral("TTabSheet"));
    auto* column = new QVBoxLayout(sheet);
    for (const Option& o : options) {
        if (o.kind == Kind::Automation) {
            // The technology choice: automation (the option's control) or DDE.
            const QString prefix = o.control->objectName().chopped(int(qstrlen("useaxauto")));
            auto* group = Add(new QGroupBox(QStringLiteral("Technologia komunikacji")), prefix + QStringLiteral("GroupBox"),
                              QStringLiteral("TGroupBox"));
            auto* inGroup = new QVBoxLayout(group);
            inGroup->addWidget(o.control);
            inGroup->addWidget(Radio(qPrintable(prefix + QStringLiteral("usedde")), QStringLiteral("użyj DDE (większa kompatybilność)")));
            column->addWidget(group);
        } else if (o.kind == Kind::Text) {
            column->addWidget(Add(new QLabel(QStringLiteral("Ciąg klasy obiektu:")), QStringLiteral("LabelIcadClassString"),
                                  QStringLiteral("TLabel")));
            column->addWidget(o.control);
        } else {
            column->addWidget(o.control);
        }
    }
    column->addStretch();
    PageControl1->addTab(sheet, caption);
    pages_.push_back(Page{sheet, cadType, cadVersion, options});
}

THookplanecplFrm::THookplanecplFrm(QWidget* parent)
    : ui::Form(parent, QStringLiteral("HookplanecplFrm"), QStringLiteral("THookplanecplFrm"))
{
    setWindowTitle(QStringLiteral("Ustawienia platform CAD"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    setProperty("HelpContext", 2011);
    auto* outer = new QVBoxLayout(this);
    PageControl1 = Add(new QTabWidget, QStringLiteral("PageControl1"), QStringLiteral("TPageControl"));
    // Every page's caption whole and in view: the window is as wide as its tabs need.
    PageControl1->setUsesScrollButtons(false);
    PageControl1->setElideMode(Qt::ElideNone);
    outer->addWidget(PageControl1);

    // The general page.
    auto* main = Add(new QWidget, QStringLiteral("TabSheetMain"), QStringLiteral("TTabSheet"));
    auto* mainColumn = new QVBoxLayout(main);
    auto* choice = Add(new QGroupBox(QStringLiteral("Jeżeli nie określono platformy CAD:")), QStringLiteral("GroupBoxPlatform"),
                       QStringLiteral("TGroupBox"));
    auto* choiceColumn = new QVBoxLayout(choice);
    RadioButtonAutoDetectPlatform =
        Radio("RadioButtonAutoDetectPlatform", QStringLiteral("Rozpoznaj automatycznie uruchomioną platformę CAD"));
    RadioButtonShowSelectPlatformDialog =
        Radio("RadioButtonShowSelectPlatformDialog", QStringLiteral("Wyświetl okno wyboru platformy CAD"));
    RadioButtonShowSelectPlatformDialog->setChecked(true);
    choiceColumn->addWidget(RadioButtonAutoDetectPlatform);
    choiceColumn->addWidget(RadioButtonShowSelectPlatformDialog);
    mainColumn->addWidget(choice);
    mainColumn->addWidget(Add(new QLabel(QStringLiteral("Preferowane platformy CAD:")), QStringLiteral("LabelPrefCads"),
                              QStringLiteral("TLabel")));
    auto* listRow = new QHBoxLayout;
    ListBoxCads = Add(new QListWidget, QStringLiteral("ListBoxCads"), QStringLiteral("TListBox"));
    listRow->addWidget(ListBoxCads);
    auto* upDown = new QVBoxLayout;
    ButtonPrefCADup = Add(new QPushButton(QStringLiteral("▲")), QStringLiteral("ButtonPrefCADup"), QStringLiteral("TButton"));
    ButtonPrefCADup->setToolTip(QStringLiteral("Przesuń w górę"));
    ButtonPrefCADdown = Add(new QPushButton(QStringLiteral("▼")), QStringLiteral("ButtonPrefCADdown"), QStringLiteral("TButton"));
    ButtonPrefCADdown->setToolTip(QStringLiteral("Przesuń w dół"));
    ButtonPrefCADup->setEnabled(false);
    ButtonPrefCADdown->setEnabled(false);
    upDown->addWidget(ButtonPrefCADup);
    upDown->addWidget(ButtonPrefCADdown);
    upDown->addStretch();
    listRow->addLayout(upDown);
    mainColumn->addLayout(listRow);
    LabelModeInfo = Add(new QLabel, QStringLiteral("LabelModeInfo"), QStringLiteral("TLabel"));
    mainColumn->addWidget(LabelModeInfo);
    PageControl1->addTab(main, QStringLiteral("Ogólne"));
    connect(ListBoxCads, &QListWidget::currentRowChanged, this, [this] { ListBoxCadsClick(); });
    connect(ButtonPrefCADup, &QPushButton::clicked, this, [this] { ButtonPrefCADupClick(); });
    connect(ButtonPrefCADdown, &QPushButton::clicked, this, [this] { ButtonPrefCADdownClick(); });

    const QString lock = QStringLiteral("Utrzymuj stałe połączenie");
    const QString useVba = QStringLiteral("Zezwalaj na wykonywanie makr VBA");
    const QString preferVba = QStringLiteral("Preferuj realizację funkcji przy pomocy makr VBA");
    const QString createOle = QStringLiteral("Zezwalaj na wywołania CreateOleObject");
    auto automation = [this](const char* name) {
        return Option{Kind::Automation, Radio(name, QStringLiteral("użyj OLE Automation (większa wydajność)"))};
    };
    auto truth = [this](const char* name, const QString& caption, bool CadLinkSettings::*member) {
        return Option{Kind::Truth, Check(name, caption), member};
    };
    auto comObj = [this](const char* name, const QString& caption) { return Option{Kind::ComObjMode, Check(name, caption)}; };

    AddPage("TabSheetUSTN7", QStringLiteral("MicroStation 95/SE/V7/J"), cadUstn7, 0,
            {automation("RadioButtonUSTN7useaxauto"), truth("CheckBoxUSTN7hpLock", lock, &CadLinkSettings::hplock),
             comObj("CheckBoxUSTN7UseCreateOleObject", createOle)});
    AddPage("TabSheetUSTN", QStringLiteral("MicroStation V8"), cadUstn8, 0,
            {automation("RadioButtonUSTNuseaxauto"), truth("CheckBoxUSTNhpLock", lock, &CadLinkSettings::hplock),
             truth("CheckBoxUSTNhpUseVbaMacro", useVba, &CadLinkSettings::hpUseVbaMacro),
             truth("CheckBoxUSTNhpPreferVbaMacro", preferVba, &CadLinkSettings::hpPreferVbaMacro),
             comObj("CheckBoxUSTNUseCreateOleObject", createOle)});
    AddPage("TabSheetUSTNXM", QStringLiteral("MicroStation XM"), cadUstn8, cvUstnXm,
            {truth("CheckBoxUSTNXMhpLock", lock, &CadLinkSettings::hplock),
             truth("CheckBoxUSTNXMhpUseVbaMacro", useVba, &CadLinkSettings::hpUseVbaMacro),
             truth("CheckBoxUSTNXMhpPreferVbaMacro", preferVba, &CadLinkSettings::hpPreferVbaMacro),
             comObj("CheckBoxUSTNXMUseCreateOleObject", createOle)});
    AddPage("TabSheetACAD", QStringLiteral("AutoCAD"), cadAcad, 0,
            {automation("RadioButtonACADuseaxauto"), truth("CheckBoxACADhpLock", lock, &CadLinkSettings::hplock),
             truth("CheckBoxACADhpUseVbaMacro", useVba, &CadLinkSettings::hpUseVbaMacro),
             truth("CheckBoxACADhpPreferVbaMacro", preferVba, &CadLinkSettings::hpPreferVbaMacro)});
    auto* classEdit = Add(new QLineEdit(QStringLiteral("ICAD.Application")), QStringLiteral("EdithpIcadClassString"),
                          QStringLiteral("TEdit"));
    connect(classEdit, &QLineEdit::textEdited, this, [this] { OptionClick(); });
    Option onlyTfw = truth("CheckBoxIcadOnlyTFW",
                           QStringLiteral("używaj georeferencji tylko z rozszerzeniem TFW (zalecane dla starszych wersji)"),
                           &CadLinkSettings::icadOnlyTFW);
    static_cast<QCheckBox*>(onlyTfw.control)->setChecked(false);
    AddPage("TabSheetICAD", QStringLiteral("IntelliCAD"), cadIcad, 0,
            {truth("CheckBoxICADhpLock", lock, &CadLinkSettings::hplock),
             truth("CheckBoxIcadUseDXF", QStringLiteral("Wstawiaj rastry jako blok DXF"), &CadLinkSettings::icadUseDXF), onlyTfw,
             Option{Kind::Text, classEdit, nullptr, &CadLinkSettings::hpIcadClassString}});
    AddPage("TabSheetDCAD", QStringLiteral("DesignCAD"), cadDesign, 0,
            {truth("CheckBoxDCADhpLock", lock, &CadLinkSettings::hplock),
             truth("CheckBoxDCADEx17DisableMacros", QStringLiteral("Nie używaj makr w wersji Express v17"),
                   &CadLinkSettings::hpDcadEx17DisableMacros)});
    AddPage("TabSheetTCAD", QStringLiteral("TurboCAD, CorelDRAW"), cadTurbo, 0,
            {truth("CheckBoxTCADhpLock", lock, &CadLinkSettings::hplock)});
    // The DDE buttons are the selected ones at design.
    for (QRadioButton* r : findChildren<QRadioButton*>())
        if (r->objectName().endsWith(QLatin1String("usedde")))
            r->setChecked(true);

    auto* bottom = new QHBoxLayout;
    CheckBoxUseAutoSettings = Add(new QCheckBox(QStringLiteral("użyj ustawień automatycznych")),
                                  QStringLiteral("CheckBoxUseAutoSettings"), QStringLiteral("TCheckBox"));
    connect(CheckBoxUseAutoSettings, &QCheckBox::clicked, this, [this] { OptionClick(); });
    bottom->addWidget(CheckBoxUseAutoSettings);
    bottom->addStretch();
    BitBtn1 = Add(new QPushButton(QStringLiteral("OK")), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
    BitBtn2 = Add(new QPushButton(QStringLiteral("Anuluj")), QStringLiteral("BitBtn2"), QStringLiteral("TBitBtn"));
    BitBtn1->setEnabled(false);
    ui::SetModalResult(BitBtn1, ui::mrOk);
    ui::SetModalResult(BitBtn2, ui::mrCancel);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    outer->addLayout(bottom);
    // The designed client area, grown where the program's font needs more.
    setMinimumSize(464, 291);
    resize(minimumSizeHint().expandedTo(QSize(464, 291)));
}

void THookplanecplFrm::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    if (QWindow* w = windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, true);
    FormShow();
}

std::vector<const THookplanecplFrm::Page*> THookplanecplFrm::LivePages() const
{
    std::vector<const Page*> live;
    for (const Page& p : pages_)
        if (PageControl1->indexOf(p.sheet) >= 0)
            live.push_back(&p);
    return live;
}

void THookplanecplFrm::RemovePage(const char* name)
{
    QWidget* sheet = Sheet(QString::fromLatin1(name));
    if (!sheet)
        return;
    PageControl1->removeTab(PageControl1->indexOf(sheet));
    sheet->deleteLater();
    sheet->setParent(nullptr);
    sheet->hide();
}

void THookplanecplFrm::ShowSheetByCAD(int CadType, int CadVersion, bool ShowOtherSheets)
{
    openedType_ = CadType;
    auto any = [](int type, std::initializer_list<int> codes) {
        for (int c : codes)
            if (type == c)
                return true;
        return false;
    };
    if (ShowOtherSheets) {
        auto enabled = [](std::initializer_list<int32_t> codes) {
            for (int32_t c : codes)
                if (IsPlatformEnabled(c))
                    return true;
            return false;
        };
        if (!enabled({cadUstn7}))
            RemovePage("TabSheetUSTN7");
        if (!enabled({cadUstn8})) {
            RemovePage("TabSheetUSTN");
            RemovePage("TabSheetUSTNXM");
        }
        if (!enabled({cadAcadR14, cadAcad}))
            RemovePage("TabSheetACAD");
        if (!enabled({cadIcad}))
            RemovePage("TabSheetICAD");
        if (!enabled({cadDesign}))
            RemovePage("TabSheetDCAD");
        if (!enabled({cadTurbo, cadCorel}))
            RemovePage("TabSheetTCAD");
    } else {
        if (CadType != cadUstn7)
            RemovePage("TabSheetUSTN7");
        if (!(CadType == cadUstn8 && CadVersion != cvUstnXm))
            RemovePage("TabSheetUSTN");
        if (!(CadType == cadUstn8 && CadVersion == cvUstnXm))
            RemovePage("TabSheetUSTNXM");
        if (!any(CadType, {cadAcadR14, cadAcad}))
            RemovePage("TabSheetACAD");
        if (CadType != cadIcad)
            RemovePage("TabSheetICAD");
        if (CadType != cadDesign)
            RemovePage("TabSheetDCAD");
        if (!any(CadType, {cadTurbo, cadCorel}))
            RemovePage("TabSheetTCAD");
    }
    const char* active = nullptr;
    switch (CadType) {
    case cadUstn7: active = "TabSheetUSTN7"; break;
    case cadUstn8: active = CadVersion == cvUstnXm ? "TabSheetUSTNXM" : "TabSheetUSTN"; break;
    case cadAcadR14:
    case cadAcad: active = "TabSheetACAD"; break;
    case cadIcad: active = "TabSheetICAD"; break;
    case cadTurbo:
    case cadCorel: active = "TabSheetTCAD"; break;
    case cadDesign: active = "TabSheetDCAD"; break;
    default: break;
    }
    if (active)
        if (QWidget* sheet = Sheet(QString::fromLatin1(active)))
            PageControl1->setCurrentWidget(sheet);
    // Fewer tabs need less width.
    resize(minimumSizeHint().expandedTo(QSize(464, 291)));
}

void THookplanecplFrm::LoadPage(const Page& page)
{
    const CadLinkState& s = CadLink();
    // The TurboCAD page stands for CorelDRAW too: opened for CorelDRAW it shows CorelDRAW's values.
    SelectCadPlatform(page.cadType == cadTurbo && openedType_ == cadCorel ? cadCorel : page.cadType, page.cadVersion);
    LoadCadSettings();
    for (const Option& o : page.options) {
        switch (o.kind) {
        case Kind::Truth: static_cast<QCheckBox*>(o.control)->setChecked(s.settings.*o.truth); break;
        case Kind::ComObjMode: static_cast<QCheckBox*>(o.control)->setChecked(s.settings.hpGetComObjMode > 0); break;
        case Kind::Automation: {
            auto* automation = static_cast<QRadioButton*>(o.control);
            if (s.settings.useaxauto)
                automation->setChecked(true);
            else if (auto* dde = findChild<QRadioButton*>(automation->objectName().chopped(int(qstrlen("useaxauto")))
                                                          + QStringLiteral("usedde")))
                dde->setChecked(true);
            break;
        }
        case Kind::Text: static_cast<QLineEdit*>(o.control)->setText(s.settings.*o.text); break;
        }
    }
}

void THookplanecplFrm::StorePage(const Page& page)
{
    for (const Option& o : page.options) {
        switch (o.kind) {
        case Kind::Truth: SetSetting(o.truth, static_cast<QCheckBox*>(o.control)->isChecked()); break;
        case Kind::ComObjMode: SetComObjMode(static_cast<QCheckBox*>(o.control)->isChecked() ? 1 : 0); break;
        case Kind::Automation: SetAutomation(static_cast<QRadioButton*>(o.control)->isChecked()); break;
        case Kind::Text: SetSetting(o.text, static_cast<QLineEdit*>(o.control)->text()); break;
        }
    }
    SelectCadPlatform(page.cadType, page.cadVersion);
    SaveCadSettings();
    // CorelDRAW reads its own subkey; the shared page writes it as well.
    if (page.cadType == cadTurbo) {
        hookplane::ChooseCadPlatform(cadCorel);
        SaveCadSettings();
    }
}

void THookplanecplFrm::FormShow()
{
    const CadLinkState& s = CadLink();
    const int32_t type = s.platform.CadType;
    const int32_t version = s.platform.CadVersion;
    auto bit = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    LabelModeInfo->setText(QStringLiteral("( ")
                           + QStringList{Number(type), Number(version), bit(s.settings.useaxauto), bit(s.connection.ServerSuppliedApp),
                                         bit(s.settings.hpUseVbaMacro), bit(s.settings.hpPreferVbaMacro), bit(s.settings.icadUseDXF)}
                                 .join(QLatin1Char(','))
                           + QStringLiteral(" )"));
    for (const Page* page : LivePages())
        LoadPage(*page);
    RadioButtonAutoDetectPlatform->setChecked(s.settings.hpAutoDetectPlatform);
    RadioButtonShowSelectPlatformDialog->setChecked(!s.settings.hpAutoDetectPlatform);
    CheckBoxUseAutoSettings->setChecked(s.settings.hpUseAutoSettings);
    ListBoxCads->clear();
    for (int32_t code : s.settings.PreferredPlatforms)
        ListBoxCads->addItem(PlatformLongName(code));
    SelectCadPlatform(type, version);
    if (s.platform.CadType != cadNone)
        LoadCadSettings();
    ConfigIsChanged = false;
    BitBtn1->setEnabled(false);
}

void THookplanecplFrm::OptionClick()
{
    ConfigIsChanged = true;
    BitBtn1->setEnabled(true);
}

void THookplanecplFrm::ListBoxCadsClick()
{
    const int row = ListBoxCads->currentRow();
    ButtonPrefCADup->setEnabled(row > 0);
    ButtonPrefCADdown->setEnabled(row >= 0 && row < ListBoxCads->count() - 1);
}

void THookplanecplFrm::ButtonPrefCADupClick()
{
    const int row = ListBoxCads->currentRow();
    if (row <= 0)
        return;
    ListBoxCads->insertItem(row - 1, ListBoxCads->takeItem(row));
    ListBoxCads->setCurrentRow(row - 1);
    ListBoxCadsClick();
    OptionClick();
}

void THookplanecplFrm::ButtonPrefCADdownClick()
{
    const int row = ListBoxCads->currentRow();
    if (row < 0 || row >= ListBoxCads->count() - 1)
        return;
    ListBoxCads->insertItem(row + 1, ListBoxCads->takeItem(row));
    ListBoxCads->setCurrentRow(row + 1);
    ListBoxCadsClick();
    OptionClick();
}

void THookplanecplFrm::BitBtn1Click()
{
    const CadLinkState& s = CadLink();
    const int32_t type = s.platform.CadType;
    const int32_t version = s.platform.CadVersion;
    SetAutoDetectPlatform(RadioButtonAutoDetectPlatform->isChecked());
    SetUseAutoSettings(CheckBoxUseAutoSettings->isChecked());
    // Entries are only reordered: each long name is that of one of the eight.
    const std::array<int32_t, 8> before = s.settings.PreferredPlatforms;
    std::array<int32_t, 8> order = before;
    for (int i = 0; i < 8 && i < ListBoxCads->count(); ++i)
        for (int32_t code : before)
            if (PlatformLongName(code) == ListBoxCads->item(i)->text()) {
                order[size_t(i)] = code;
                break;
            }
    SetPreferredPlatforms(order);
    for (const Page* page : LivePages())
        StorePage(*page);
    SelectCadPlatform(type, version);
    if (s.platform.CadType != cadNone)
        LoadCadSettings();
}

void THookplanecplFrm::BitBtn2Click() {}

void ShowCadSettingsWindow(bool ShowOtherSheets)
{
    const CadLinkState& s = CadLink();
    if (s.platform.BatchMode) {
        DebugLog(QStringLiteral("CAD settings window: not shown in batch mode"));
        return;
    }
    SaveCadSettings(kTempSettings);
    {
        THookplanecplFrm form;
        form.ShowSheetByCAD(s.platform.CadType, s.platform.CadVersion, ShowOtherSheets);
        const int result = ui::ShowModal(form);
        // Only OK writes anything: after Cancel nothing changes at the next start.
        if (form.ConfigIsChanged && result == ui::mrOk)
            ShowMessageDialog(TranslateMsg(QStringLiteral("Information"), QStringLiteral("Informacja")),
                              FilledMessage(TranslateMsg(QStringLiteral("Hookplanemsg1"),
                                           QStringLiteral("Zmiany w konfiguracji będą uwzględnione podczas ponownego "
                                                          "uruchomienia programu %s")), {QApplication::applicationDisplayName()}));
    }
    LoadCadSettings(kTempSettings);
}
