/*
 * Runs the translation code against a small language file written to a temporary tree: captions
 * and lists on open forms, message lookup, and the stock dialog texts per language code. A CalForm
 * supplies named controls, a LanguageFileGuard or a local TLanguage points at the file, and
 * Translate() applies the entries whose form, component and property match. The global language
 * and the stock texts outlive a single test, so whoever changes them must put them back.
 * Expectations are tied closely to the text of kLanguageFile, which several tests share.
 */
#include "core/widgets/DlgResources_INT.h"
#include "core/widgets/Lang.h"
#include "core/widgets/VtLang.h"
#include "platform/ui/Component.h"
#include "platform/ui/StockTexts.h"
#include "testdata/support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

using testsupport::TempTree;

namespace {

// The form's name decides which entries of the file reach it; the component names are the same in
// every instance. The raw pointers refer to widgets owned through Qt parents below form, so they
// are valid only while form lives.
struct CalForm {
    std::unique_ptr<ui::Form> form;
    QPushButton* button;
    QLabel* label;
    QComboBox* combo;
    QListWidget* list;
    QWidget* sheet;
    QTabWidget* pages;

    // form is built in the initialiser list because the controls created in the body take
    // form.get() as their parent.
    explicit CalForm(const QString& name)
        : form(std::make_unique<ui::Form>(nullptr, name, "T" + name))
    {
        button = form->Add(new QPushButton("Kalibruj", form.get()), "BitBtn1", "TBitBtn");
        label = form->Add(new QLabel("Metoda", form.get()), "Label1", "TLabel");
        combo = form->Add(new QComboBox(form.get()), "ComboBox1", "TComboBox");
        list = form->Add(new QListWidget(form.get()), "ListBox1", "TListBox");
        pages = form->Add(new QTabWidget(form.get()), "PageControl1", "TPageControl");
        // Created without a parent: addTab below hands the sheet to the tab widget, which owns it
        // from then on.
        sheet = form->Add(new QWidget, "TabSheet3", "TTabSheet");
        pages->addTab(sheet, "Kalibracja");
        combo->addItems({"jeden", "dwa"});
    }
};

// The global language pointed at a file for the test's lifetime.
struct LanguageFileGuard {
    // Clears the file again on every way out of the test, a failed ASSERT included. The first rows
    // of the Messages lookup test need a global language without a file.
    explicit LanguageFileGuard(const QString& file) { GlobalLanguage().SetLanguageFile(file); }
    ~LanguageFileGuard() { GlobalLanguage().SetLanguageFile(QString()); }
};

// Section and first key are in lower case while the form is named CalFrm, so matching has to
// ignore case. Entries that cannot be applied, such as the Width that is no number or the unknown
// button, stand among good ones to show whether the rest still gets through.
const QByteArray kLanguageFile =
    "[translations]\r\n"
    "calfrm.bitbtn1.caption=Calibrate; now;\r\n"
    "CalFrm.Label1.Caption= \"Line one#13two\" \r\n"
    "CalFrm.ComboBox1.Items=first;second;\r\n"
    "CalFrm.ListBox1.Items=;\r\n"
    "CalFrm.ComboBox1.ItemIndex=1\r\n"
    "CalFrm.BitBtn1.Width=notanumber\r\n"
    "CalFrm.BitBtn1.Height=33\r\n"
    "CalFrm.TabSheet3.Caption=Calibration\r\n"
    "CalFrm.NoSuchButton.Caption=x\r\n"
    "CalFrm.Label1.NoSuchProperty=x\r\n"
    "CalFrm.BitBtn1.Hint=\r\n"
    "LaterFrm.BitBtn1.Caption=Later\r\n"
    "[Messages]\r\n"
    "msg112=Searching#13#10files\r\n"
    "msgEmpty=\r\n";

} // namespace

TEST(Translate, AppliesTheFileToTheOpenForms)
{
    TempTree tree;
    LanguageFileGuard lang(tree.write("en.lng", kLanguageFile));
    CalForm cal("CalFrm");
    cal.button->setToolTip("kept");
    GlobalLanguage().Translate();

    EXPECT_EQ(cal.button->text(), "Calibrate; now;"); // a caption keeps its ";"
    // The quotes and the blanks around them are dropped, and #13 turns into a carriage return.
    EXPECT_EQ(cal.label->text(), "Line one\rtwo");
    // "first;second;" gives two items: the closing separator adds no empty third one.
    EXPECT_EQ(cal.combo->count(), 2);
    EXPECT_EQ(cal.combo->itemText(0), "first");
    // A refilled list alone would not select the second item, so 1 shows that the ItemIndex entry
    // was applied after Items.
    EXPECT_EQ(cal.combo->currentIndex(), 1);
    EXPECT_EQ(cal.list->count(), 0); // only the separator empties the list
    EXPECT_EQ(cal.button->height(), 33); // the bad Width entry was skipped, not the rest
    // The Caption of a sheet is shown as the text of its tab.
    EXPECT_EQ(cal.pages->tabText(0), "Calibration");
    EXPECT_EQ(cal.button->toolTip(), "kept"); // an empty value changes nothing
}

TEST(Translate, AWindowOpenedLaterPicksItsEntriesUpWhenShown)
{
    TempTree tree;
    LanguageFileGuard lang(tree.write("en.lng", kLanguageFile));
    GlobalLanguage().Translate(); // LaterFrm does not exist yet
    CalForm later("LaterFrm");
    EXPECT_EQ(later.button->text(), "Kalibruj");
    // No second Translate() is needed: showing the form applies its entries, and until then it
    // keeps its original text.
    later.form->show();
    EXPECT_EQ(later.button->text(), "Later");
}

TEST(Translate, ListValuesAndTheOneItemRule)
{
    TempTree tree;
    // Pieces are trimmed and empty ones dropped before they are counted. "alone;" therefore counts
    // as one item and changes nothing, while ";" leaves none and clears the list.
    const struct {
        const char* value;
        QStringList expected;
    } rows[] = {
        {"a;b;", {"a", "b"}},
        {" a ; b ; c", {"a", "b", "c"}},
        {"a;;b", {"a", "b"}},
        {"alone", {"x", "y"}}, // one item leaves the list unchanged
        {"alone;", {"x", "y"}},
        {";", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        CalForm cal("ListFrm");
        cal.list->addItems({"x", "y"});
        // The guard lives for one row, so the language is pointed at the rewritten l.lng anew each
        // time round.
        LanguageFileGuard lang(tree.write("l.lng", QByteArray("[Translations]\nListFrm.ListBox1.Items=") + row.value));
        GlobalLanguage().Translate();
        QStringList items;
        for (int i = 0; i < cal.list->count(); ++i)
            items << cal.list->item(i)->text();
        EXPECT_EQ(items, row.expected);
    }
}

TEST(Translate, EventsAndTheHandlersChangeOfValue)
{
    TempTree tree;
    TLanguage lang;
    lang.SetLanguageFile(tree.write("en.lng", kLanguageFile));
    // A blank is not accepted as separator; the property reads back as a comma.
    lang.SetSeparator(" ");
    EXPECT_EQ(lang.Separator(), ",");
    CalForm cal("CalFrm");
    QStringList events;
    lang.OnBeforeTranslation = [&](TLanguage*) { events << "before"; };
    lang.OnAfterTranslation = [&](TLanguage*) { events << "after"; };
    // The handler sees the control's present text in old and can replace the text to be set
    // through value, which is a reference. Here "Changed" wins over "Calibrate; now;" from the
    // file.
    lang.OnTranslate = [&](TLanguage*, QObject* c, const QString& prop, const QString& old, QString& value) {
        if (c == cal.button && prop.compare("caption", Qt::CaseInsensitive) == 0) {
            EXPECT_EQ(old, "Kalibruj");
            value = "Changed";
        }
    };
    lang.SetUseProperties(true);
    // With the property list in use, only entries named in it are applied; a blank line in the
    // list does no harm.
    lang.SetProperties({"CalFrm.BitBtn1.Caption", "  "});
    lang.Translate();
    EXPECT_EQ(events, (QStringList{"before", "after"}));
    EXPECT_EQ(cal.button->text(), "Changed");
    EXPECT_EQ(cal.label->text(), "Metoda"); // not among the properties used
}

TEST(Translate, WithoutPerEntryProtectionTheFirstFailureReachesTheCaller)
{
    TempTree tree;
    TLanguage lang;
    lang.SetLanguageFile(tree.write("en.lng", kLanguageFile));
    // The same file passes in the first test because failing entries are skipped there. With that
    // switched off, an entry that cannot be applied ends Translate() with its exception.
    lang.SetSkipFailingEntries(false);
    CalForm cal("CalFrm");
    EXPECT_THROW(lang.Translate(), std::exception);
}

TEST(Messages, LookupTable)
{
    TempTree tree;
    // This is the object that TranslateMsg and the guard below work on, so both lookup functions
    // see the same file.
    TLanguage& lang = GlobalLanguage();
    {
        // No language file: defaults, or the key without "msg".
        const struct {
            const char* key;
            const char* def;
            const char* expected;
        } rows[] = {
            {"msg112", "Szukanie plików...", "Szukanie plików..."},
            {"msgOK", "", "OK"},
            {"updmsg3a", "", "updmsg3a"},
            {"MSGOK", "", "MSGOK"},
            {"msg", "", ""},
        };
        for (const auto& row : rows)
            EXPECT_EQ(TranslateMsg(row.key, QString::fromUtf8(row.def)), QString::fromUtf8(row.expected)) << row.key;
    }
    LanguageFileGuard guard(tree.write("en.lng", kLanguageFile));
    EXPECT_EQ(TranslateMsg("msg112", "Szukanie"), "Searching\r\nfiles");
    // TranslateUserMessage gives the stored text undecoded and falls back to the whole key,
    // whereas TranslateMsg decodes #13#10 and falls back to the default. Both treat an empty value
    // as missing.
    EXPECT_EQ(lang.TranslateUserMessage("msg112"), "Searching#13#10files");
    EXPECT_EQ(TranslateMsg("msgEmpty", "Domyślny"), "Domyślny");
    EXPECT_EQ(lang.TranslateUserMessage("msgEmpty"), "msgEmpty");
    EXPECT_EQ(TranslateMsg("msgMissing", ""), "Missing");
}

TEST(Messages, MissingKeysAreAddedOnceWhenAsked)
{
    TempTree tree;
    TLanguage lang;
    lang.SetCreateEmptyMessagesKeys(true);
    lang.SetLanguageFile(tree.file("absent.lng"));
    EXPECT_EQ(lang.TranslateUserMessage2("msgNew", "Nowy"), "Nowy");
    EXPECT_FALSE(QFile::exists(tree.file("absent.lng"))); // no file: nothing written

    lang.SetLanguageFile(tree.write("en.lng", kLanguageFile));
    EXPECT_EQ(lang.TranslateUserMessage2("msgNew", "Nowy"), "Nowy");
    // The first call stored "Nowy", so a different default no longer counts.
    EXPECT_EQ(lang.TranslateUserMessage2("msgNew", "Inny"), "Nowy"); // now read from the file
    // Without a default the key is written with an empty value, and the caller still gets the key
    // back.
    EXPECT_EQ(lang.TranslateUserMessage("msgBare"), "msgBare");
    const QByteArray text = tree.read("en.lng");
    EXPECT_EQ(text.count("msgNew=Nowy"), 1);
    EXPECT_TRUE(text.contains("msgBare=\r\n"));
    // The new keys went into "Messages", not after the last section by chance.
    EXPECT_LT(text.indexOf("[Messages]"), text.indexOf("msgNew"));
}

TEST(StockDialogs, TextsPerLanguageCode)
{
    // Codes are compared with their case: "pl" is not "PL" and gets the English texts.
    const struct {
        const char* code;
        const char* confirm;
        const char* yes;
        const char* noToAll;
    } rows[] = {
        {"PL", "Pytanie", "&Tak", "N&ie wszyst."},
        {"IT", "Conferma", "&Si", "No a tutti"},
        {"FR", "Confirmer", "&Oui", "Non pour tous"},
        {"DE", "Bestätigen", "&Ja", "Nein für Alle"},
        {"EN", "Confirm", "&Yes", "N&o to All"},
        {"pl", "Confirm", "&Yes", "N&o to All"},
    };
    for (const auto& row : rows) {
        // The stock texts are shared by the whole process; without the reset a row could pass on
        // texts left by the one before.
        ui::ResetStockTexts();
        TranslateStockDialogs(row.code);
        EXPECT_EQ(ui::StockText("Confirm"), QString::fromUtf8(row.confirm)) << row.code;
        EXPECT_EQ(ui::StockText("&Yes"), QString::fromUtf8(row.yes)) << row.code;
        EXPECT_EQ(ui::StockText("N&o to All"), QString::fromUtf8(row.noToAll)) << row.code;
    }
    ui::ResetStockTexts();
    TranslateStockDialogs("PL");
    // Every stock text needs a Polish one that differs from the English, so a name added to the
    // stock texts without a translation fails here.
    for (const QString& english : ui::StockTextNames())
        EXPECT_NE(ui::StockText(english), english) << english.toStdString();
    ui::ResetStockTexts();
}
