#include "platform/ui/Component.h"
#include "platform/ui/Properties.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

using ui::PropertyKind;

namespace {

// A form whose components sit at several levels of nesting.
struct SampleForm {
    std::unique_ptr<ui::Form> form = std::make_unique<ui::Form>(nullptr, "ZevEdu", "TZevEdu");
    QTabWidget* pages = form->Add(new QTabWidget(form.get()), "PageControl1", "TPageControl");
    QWidget* sheet = form->Add(new QWidget, "TabSheet3", "TTabSheet");
    QGroupBox* group = form->Add(new QGroupBox(sheet), "GroupBox1", "TGroupBox");
    QLabel* label = form->Add(new QLabel(group), "Label1", "TLabel");
    QPushButton* button = form->Add(new QPushButton(group), "BitBtn1", "TBitBtn");
    QCheckBox* check = form->Add(new QCheckBox(group), "CheckBox1", "TCheckBox");
    QLineEdit* edit = form->Add(new QLineEdit(group), "Edit1", "TEdit");
    QComboBox* combo = form->Add(new QComboBox(group), "ComboBox1", "TComboBox");
    QListWidget* list = form->Add(new QListWidget(group), "ListBox1", "TListBox");
    QPlainTextEdit* memo = form->Add(new QPlainTextEdit(group), "Memo1", "TMemo");
    QAction* action = form->Add(new QAction(form.get()), "MenuItem1", "TMenuItem");

    SampleForm() { pages->addTab(sheet, "old"); }
};

} // namespace

TEST(Components, FormOwnsItsComponentsFlatAndFindsThemWithoutCase)
{
    SampleForm f;
    EXPECT_EQ(f.form->FindComponent("label1"), f.label);
    EXPECT_EQ(f.form->FindComponent("BITBTN1"), f.button);
    EXPECT_EQ(f.form->FindComponent("menuitem1"), f.action);
    EXPECT_EQ(f.form->FindComponent("Nothing"), nullptr);
    EXPECT_EQ(ui::ClassTag(f.check), "TCheckBox");
    EXPECT_EQ(ui::ClassTag(f.form.get()), "TZevEdu");
    EXPECT_EQ(f.form->Components().size(), 11);
    // Only the form owns; the group box holding the label owns nothing.
    EXPECT_EQ(ui::FindOwnedComponent(f.group, "Label1"), nullptr);
    delete f.label;
    EXPECT_EQ(f.form->FindComponent("Label1"), nullptr);
    EXPECT_EQ(f.form->Components().size(), 10);
}

TEST(Components, ApplicationListsLiveFormsInCreationOrder)
{
    const auto before = ui::ApplicationForms().size();
    auto a = std::make_unique<ui::Form>(nullptr, "FirstFrm", "TFirstFrm");
    auto b = std::make_unique<ui::MainForm>(nullptr, "SecondFrm", "TSecondFrm");
    ASSERT_EQ(ui::ApplicationForms().size(), before + 2);
    EXPECT_EQ(ui::ApplicationForms()[before]->Widget(), a.get());
    EXPECT_EQ(ui::FindOwnedComponent(nullptr, "secondfrm"), b.get());
    a.reset();
    EXPECT_EQ(ui::FindForm("FirstFrm"), nullptr);
    EXPECT_EQ(ui::ApplicationForms().size(), before + 1);
}

TEST(Components, ShownHookSeesEveryForm)
{
    QStringList shown;
    ui::FormShownHook previous = ui::SetFormShownHook([&](QWidget* w) { shown << w->objectName(); });
    {
        ui::Form form(nullptr, "HookFrm", "THookFrm");
        form.show();
    }
    ui::SetFormShownHook(previous);
    EXPECT_EQ(shown, QStringList{"HookFrm"});
}

TEST(Components, ButtonWithModalResultClosesItsForm)
{
    SampleForm f;
    ui::SetModalResult(f.button, 6);
    f.form->show();
    f.button->click();
    EXPECT_EQ(f.form->result(), 6);
    EXPECT_FALSE(f.form->isVisible());
}

TEST(PropertyAdapter, CaptionMapsOntoEachWidgetKind)
{
    SampleForm f;
    const struct {
        QObject* object;
        std::function<QString()> shown;
    } rows[] = {
        {f.form.get(), [&] { return f.form->windowTitle(); }},
        {f.label, [&] { return f.label->text(); }},
        {f.button, [&] { return f.button->text(); }},
        {f.check, [&] { return f.check->text(); }},
        {f.group, [&] { return f.group->title(); }},
        {f.action, [&] { return f.action->text(); }},
        {f.sheet, [&] { return f.pages->tabText(0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.object->objectName().toStdString());
        EXPECT_EQ(ui::KindOfProperty(row.object, "caption"), PropertyKind::String);
        ASSERT_TRUE(ui::WriteProperty(row.object, "Caption", "Zapisz; wszystko;"));
        EXPECT_EQ(row.shown(), "Zapisz; wszystko;");
        EXPECT_EQ(ui::ReadProperty(row.object, "CAPTION").toString(), "Zapisz; wszystko;");
    }
    // Controls without a caption have none.
    EXPECT_EQ(ui::KindOfProperty(f.edit, "Caption"), PropertyKind::None);
    EXPECT_FALSE(ui::WriteProperty(f.edit, "Caption", "x"));
    EXPECT_FALSE(ui::WriteProperty(f.label, "NoSuchProperty", "x"));
}

TEST(PropertyAdapter, ListsOnlyOntoRealListProperties)
{
    SampleForm f;
    EXPECT_EQ(ui::KindOfProperty(f.combo, "Items"), PropertyKind::StringList);
    EXPECT_EQ(ui::KindOfProperty(f.list, "items"), PropertyKind::StringList);
    EXPECT_EQ(ui::KindOfProperty(f.memo, "Lines"), PropertyKind::StringList);
    EXPECT_EQ(ui::KindOfProperty(f.label, "Items"), PropertyKind::None);
    EXPECT_EQ(ui::KindOfProperty(f.edit, "Lines"), PropertyKind::None);

    ui::WriteProperty(f.combo, "Items", QStringList{"a", "b"});
    EXPECT_EQ(f.combo->count(), 2);
    ui::WriteProperty(f.list, "Items", QStringList{"x", "y", "z"});
    EXPECT_EQ(ui::ReadProperty(f.list, "Items").toStringList(), (QStringList{"x", "y", "z"}));
    ui::WriteProperty(f.memo, "Lines", QStringList{"one", "two"});
    EXPECT_EQ(f.memo->toPlainText(), "one\ntwo");
    EXPECT_EQ(ui::ReadProperty(f.memo, "Lines").toStringList(), (QStringList{"one", "two"}));
}

TEST(PropertyAdapter, IntegerAndBooleanProperties)
{
    SampleForm f;
    ui::WriteProperty(f.combo, "Items", QStringList{"a", "b"});
    ui::WriteProperty(f.combo, "ItemIndex", "1");
    EXPECT_EQ(f.combo->currentIndex(), 1);
    EXPECT_THROW(ui::WriteProperty(f.combo, "ItemIndex", 5), ui::PropertyError);
    EXPECT_THROW(ui::WriteProperty(f.edit, "Width", "wide"), ui::PropertyError);

    ui::WriteProperty(f.edit, "Left", 12);
    ui::WriteProperty(f.edit, "Top", "34");
    ui::WriteProperty(f.edit, "Width", 150);
    ui::WriteProperty(f.edit, "Height", -0);
    EXPECT_EQ(f.edit->geometry(), QRect(12, 34, 150, 0));
    ui::WriteProperty(f.action, "Tag", "-7");
    EXPECT_EQ(ui::ReadProperty(f.action, "tag").toInt(), -7);

    EXPECT_EQ(ui::KindOfProperty(f.check, "Checked"), PropertyKind::Boolean);
    EXPECT_EQ(ui::KindOfProperty(f.button, "Checked"), PropertyKind::None); // not checkable
    ui::WriteProperty(f.check, "Checked", true);
    EXPECT_TRUE(f.check->isChecked());
    // Enabled and Visible are the control's own flags, not inherited from its parents.
    ui::WriteProperty(f.group, "Enabled", false);
    EXPECT_TRUE(ui::ReadProperty(f.edit, "Enabled").toBool());
    EXPECT_FALSE(ui::ReadProperty(f.group, "Enabled").toBool());
    EXPECT_TRUE(ui::ReadProperty(f.edit, "Visible").toBool());
    ui::WriteProperty(f.edit, "Visible", false);
    EXPECT_FALSE(ui::ReadProperty(f.edit, "Visible").toBool());
    ui::WriteProperty(f.edit, "Text", "abc");
    ui::WriteProperty(f.edit, "Hint", "tip");
    EXPECT_EQ(f.edit->text(), "abc");
    EXPECT_EQ(f.edit->toolTip(), "tip");
}
