#include "server/chooser/HookplaneSvrAppsFrm.h"

#include "core/MessageText.h"
#include "core/IniFile.h"
#include "core/widgets/RUrllabel.h"
#include "core/widgets/VtDialogs.h"
#include "core/widgets/VtLang.h"
#include "platform/os/DebugLog.h"
#include "platform/ui/DialogService.h"
#include "server/HookplaneSvrApps.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWindow>

namespace {

constexpr const char* kMakerSite = "https://www.tarnwell.pl/";

QPushButton* Button(THookplaneSvrAppsFrm* form, const char* name, const QString& caption, int left, int width)
{
    auto* b = form->Add(new QPushButton(caption, form), QString::fromLatin1(name), QStringLiteral("TBitBtn"));
    b->setGeometry(left, 303 - 64 + 18, width, 28);
    return b;
}

} // namespace

THookplaneSvrAppsFrm::THookplaneSvrAppsFrm(QWidget* parent)
    : ui::Form(parent, QStringLiteral("HookplaneSvrAppsFrm"), QStringLiteral("THookplaneSvrAppsFrm"))
{
    setWindowTitle(QStringLiteral("Aplikacje Tarnwell"));
    resize(565, 303);
    StringGrid1 = Add(new QTableWidget(1, 3, this), QStringLiteral("StringGrid1"), QStringLiteral("TStringGrid"));
    StringGrid1->setGeometry(0, 0, 565, 303 - 64);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const int widths[] = {186, 294, 203};
    for (int c = 0; c < 3; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = Add(new QMenu(this), QStringLiteral("PopupMenu1"), QStringLiteral("TPopupMenu"));
    MenuItemAddApp = Add(PopupMenu1->addAction(QStringLiteral("Dodaj aplikację")), QStringLiteral("MenuItemAddApp"),
                         QStringLiteral("TMenuItem"));
    MenuItemDeleteApp = Add(PopupMenu1->addAction(QStringLiteral("Usuń aplikację")), QStringLiteral("MenuItemDeleteApp"),
                            QStringLiteral("TMenuItem"));
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });
    connect(MenuItemAddApp, &QAction::triggered, this, [this] { MenuItemAddAppClick(); });
    connect(MenuItemDeleteApp, &QAction::triggered, this, [this] { MenuItemDeleteAppClick(); });

    Memo1 = Add(new QPlainTextEdit(this), QStringLiteral("Memo1"), QStringLiteral("TMemo"));
    Memo1->hide();

    BitBtnRun = Button(this, "BitBtnRun", QStringLiteral("Uruchom wybraną aplikację"), 8, 190);
    BitBtnBrowse = Button(this, "BitBtnBrowse", QStringLiteral("Uruchom z dysku..."), 206, 130);
    BitBtnCancel = Button(this, "BitBtnCancel", QStringLiteral("Anuluj"), 344, 90);
    ui::SetModalResult(BitBtnRun, ui::mrOk);
    ui::SetModalResult(BitBtnCancel, ui::mrCancel);
    connect(BitBtnRun, &QPushButton::clicked, this, [this] { BitBtnRunClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    connect(BitBtnBrowse, &QPushButton::clicked, this, [this] { BitBtnBrowseClick(); });

    RUrllabel1 = Add(new TRUrllabel(this), QStringLiteral("RUrllabel1"), QStringLiteral("TRUrllabel"));
    RUrllabel1->setGeometry(444, 303 - 64 + 24, 115, 18);
    RUrllabel1->setText(QStringLiteral("www.tarnwell.pl"));
    RUrllabel1->SetURL(QString::fromLatin1(kMakerSite));
}

void THookplaneSvrAppsFrm::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    FormShow();
}

void THookplaneSvrAppsFrm::reject()
{
    BitBtnCancelClick();
    done(ui::mrCancel);
}

void THookplaneSvrAppsFrm::SetTopMost(bool on)
{
    if (QWindow* w = windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, on);
}

QString THookplaneSvrAppsFrm::OpenFilter() const
{
    // Programs here carry no extension: the filter takes every file, and only executables are accepted.
    return windowTitle() + QStringLiteral(" (*)|*");
}

void THookplaneSvrAppsFrm::FormShow()
{
    SetTopMost(true);
    try {
        const QString folder = QFileInfo(hookplane::GetModulePath()).absolutePath() + QLatin1Char('/');
        LanguageName = TVtIniFile(folder + QStringLiteral("Languages.ini"))
                           .ReadString(QStringLiteral("Language"), QStringLiteral("Name"), QStringLiteral("Polski"));
        const QString lng = folder + LanguageName + QStringLiteral(".lng");
        if (QFileInfo(lng).isFile()) {
            GlobalLanguage().SetLanguageFile(lng);
            GlobalLanguage().Translate();
        }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Hookplane chooser: language not applied: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    FillAppGrid();
}

void THookplaneSvrAppsFrm::FillAppGrid()
{
    Memo1->clear();
    StringGrid1->setHorizontalHeaderLabels({TranslateMsg(QStringLiteral("Name"), QStringLiteral("Nazwa")),
                                            TranslateMsg(QStringLiteral("Description"), QStringLiteral("Opis")),
                                            TranslateMsg(QStringLiteral("Path"), QStringLiteral("Ścieżka"))});
    const QList<hookplane::AppEntry> apps = hookplane::ListedApps();
    StringGrid1->clearContents();
    StringGrid1->setRowCount(apps.isEmpty() ? 1 : int(apps.size()));
    QStringList lines;
    for (int row = 0; row < apps.size(); ++row) {
        const hookplane::AppEntry& e = apps[row];
        const QString cells[] = {e.name, e.desc, e.path};
        for (int c = 0; c < 3; ++c)
            StringGrid1->setItem(row, c, new QTableWidgetItem(cells[c]));
        lines << e.iniFile;
    }
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    StringGrid1->setCurrentCell(0, 0);
}

QString THookplaneSvrAppsFrm::CurrentIniFile() const
{
    const QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int row = StringGrid1->currentRow();
    return row >= 0 && row < lines.size() ? lines[row] : QString();
}

void THookplaneSvrAppsFrm::BitBtnRunClick()
{
    const QTableWidgetItem* cell = StringGrid1->item(StringGrid1->currentRow(), 2);
    selectedpath = cell ? cell->text() : QString();
}

void THookplaneSvrAppsFrm::BitBtnCancelClick()
{
    selectedpath.clear();
}

void THookplaneSvrAppsFrm::BitBtnBrowseClick()
{
    SetTopMost(false);
    ui::DialogRequest request;
    request.caption = windowTitle();
    request.filter = OpenFilter();
    const QString file = ui::OpenFileDialog(request);
    SetTopMost(true);
    if (file.isEmpty())
        return;
    if (!QFileInfo(file).isExecutable()) {
        DebugLog(QStringLiteral("Hookplane chooser: %1 is not a program").arg(file));
        return;
    }
    selectedpath = file;
    done(ui::mrOk);
}

void THookplaneSvrAppsFrm::MenuItemAddAppClick()
{
    SetTopMost(false);
    struct TopMostAgain {
        THookplaneSvrAppsFrm* form;
        ~TopMostAgain() { form->SetTopMost(true); }
    } again{this};
    ui::DialogRequest request;
    request.caption = windowTitle();
    request.filter = OpenFilter();
    const QString program = ui::OpenFileDialog(request);
    if (program.isEmpty())
        return;
    const QString caption = TranslateMsg(QStringLiteral("AddingApplication"), QStringLiteral("Dodawanie aplikacji"));
    const QString base = QFileInfo(program).completeBaseName();
    // The identifier becomes a file name in the apps folder: asked again until it is one.
    QString identifier = base;
    do {
        if (!InputQueryDialog(caption, TranslateMsg(QStringLiteral("EnterNameID"), QStringLiteral("Podaj nazwę (identyfikator):")),
                              identifier))
            return;
    } while (!hookplane::ValidAppIdentifier(identifier));
    QString fullName = base;
    if (!InputQueryDialog(caption, TranslateMsg(QStringLiteral("EnterFullName"), QStringLiteral("Podaj pełną nazwę:")), fullName))
        return;
    QString desc;
    if (!InputQueryDialog(caption, TranslateMsg(QStringLiteral("EnterDescription"), QStringLiteral("Podaj opis:")), desc))
        return;
    if (hookplane::AddAppEntry(identifier, fullName, desc, program).isEmpty()) {
        ui::MessageDlg(TranslateMsg(QStringLiteral("AddAppFailInfo"),
                                    QStringLiteral("Nie mogę dopisać aplikacji do listy. Wymagane są uprawnienia administratora.")),
                       ui::MsgDlgType::Error, ui::mbOK);
        return;
    }
    FillAppGrid();
}

void THookplaneSvrAppsFrm::MenuItemDeleteAppClick()
{
    SetTopMost(false);
    const QTableWidgetItem* nameCell = StringGrid1->item(StringGrid1->currentRow(), 0);
    const QString question = FilledMessage(TranslateMsg(QStringLiteral("RemoveAppQuery"),
                                                        QStringLiteral("Czy na pewno chcesz usunąć z listy aplikację %s ?")),
                                           {nameCell ? nameCell->text() : QString()});
    if (ui::MessageDlg(question, ui::MsgDlgType::Warning, ui::mbYes | ui::mbNo) == ui::mrYes) {
        const QString ini = CurrentIniFile();
        if (!ini.isEmpty()) {
            QFile::remove(ini);
            if (QFileInfo::exists(ini))
                ui::MessageDlg(TranslateMsg(QStringLiteral("RemoveAppFailInfo"),
                                            QStringLiteral("Nie mogę usunąć aplikacji z listy. Odinstaluj program za pomocą dezinstalatora.")),
                               ui::MsgDlgType::Error, ui::mbOK);
            else
                FillAppGrid();
        }
    }
    SetTopMost(true);
}

QString ChooseHpApp()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        DebugLog(QStringLiteral("Hookplane chooser: the host has no QApplication; counts as cancelled"));
        return {};
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen") &&
        dynamic_cast<ui::InteractivePolicy*>(&ui::CurrentDialogPolicy())) {
        DebugLog(QStringLiteral("Hookplane chooser: nobody can answer on the offscreen platform; counts as cancelled"));
        return {};
    }
    THookplaneSvrAppsFrm form;
    ui::ShowModal(form);
    return form.selectedpath;
}
