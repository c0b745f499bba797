// Language files: the "Translations" section applied to an open form, and "Messages" looked up.
#include "core/widgets/Lang.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ui/Component.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <cstdlib>

namespace {

// A form named "CalFrm" with a control of each property kind a translation sets.
ui::Form& TranslatedForm()
{
    // Built on the first call and kept for the rest of the run, so every input meets the same
    // controls. That call has to come after the QApplication exists, because Qt widgets cannot be
    // created without one.
    static ui::Form* form = [] {
        auto* f = new ui::Form(nullptr, QStringLiteral("CalFrm"), QStringLiteral("TCalFrm"));
        f->Add(new QPushButton(QStringLiteral("Kalibruj"), f), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
        f->Add(new QLabel(QStringLiteral("Metoda"), f), QStringLiteral("Label1"), QStringLiteral("TLabel"));
        auto* combo = f->Add(new QComboBox(f), QStringLiteral("ComboBox1"), QStringLiteral("TComboBox"));
        combo->addItems({QStringLiteral("jeden"), QStringLiteral("dwa")});
        f->Add(new QListWidget(f), QStringLiteral("ListBox1"), QStringLiteral("TListBox"));
        f->Add(new QSpinBox(f), QStringLiteral("SpinEdit1"), QStringLiteral("TSpinEdit"));
        auto* pages = f->Add(new QTabWidget(f), QStringLiteral("PageControl1"), QStringLiteral("TPageControl"));
        // The page is made without a parent; addTab hands it to the tab widget, which owns it from
        // then on.
        pages->addTab(f->Add(new QWidget, QStringLiteral("TabSheet3"), QStringLiteral("TTabSheet")),
                      QStringLiteral("Kalibracja"));
        return f;
    }();
    return *form;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps referring to argc and argv for as long as it lives, so they are static
    // rather than locals of this function.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // never destroyed: at exit Qt's own statics may already be gone
    // The form is made here, before the first input, so that it is already there when Translate
    // runs.
    TranslatedForm();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A new object for each input, so no language file or separator set on it carries over to the
    // next.
    TLanguage language;
    language.SetLanguageFile(fuzz::InputFile(data, size, QStringLiteral("English.lng")));
    language.SetSeparator(QStringLiteral(";"));
    language.Translate();
    for (const char* key : {"msg9", "msg23", "memfull", "Messages", ""})
        language.TranslateUserMessage2(QString::fromLatin1(key), QStringLiteral("domyślny#13tekst"));
    language.TranslateUserMessage(QStringLiteral("msg112"));
    return 0;
}
