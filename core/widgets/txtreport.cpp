/*
 * Builds the report window in code, a text box above a strip with three buttons, and carries out
 * the buttons. The text lives only in Memo1: SetReportText puts it there, and saving and editing
 * read it back, so changes typed by the user are included. Closing leads to the form being freed,
 * so code after close() uses only locals and static members.
 */
#include "core/widgets/txtreport.h"

#include "core/MyUtls.h"
#include "core/widgets/VtLang.h"
#include "core/vtDebug.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

std::function<void(const QString&, const QString&)> TtxtreportF::OpenDocument =
    [](const QString& file, const QString& folder) { RunProgram(file, QString(), folder, 1); };

TtxtreportF::TtxtreportF(QWidget* parent) : ui::Form(parent, QStringLiteral("txtreportF"), QStringLiteral("TtxtreportF"))
{
    setWindowTitle(QStringLiteral("Raport"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    // Qt deletes the form after it is closed, so it must be created with new and callers must not
    // keep its pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = Add(new QPlainTextEdit(this), QStringLiteral("Memo1"), QStringLiteral("TRichEdit"));
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier New"));
    // Where Courier New is missing, the hint makes Qt look for another fixed-width font, so
    // columns stay lined up.
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(9);
    Memo1->setFont(font);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    Memo1->setPalette(palette);
    layout->addWidget(Memo1, 1);

    Panel1 = Add(new QFrame(this), QStringLiteral("Panel1"), QStringLiteral("TPanel"));
    Panel1->setFixedHeight(38);
    layout->addWidget(Panel1);
    auto* buttons = new QHBoxLayout(Panel1);
    BtnSave = Add(new QToolButton(Panel1), QStringLiteral("BtnSave"), QStringLiteral("TSpeedButton"));
    BtnSave->setAutoRaise(true);
    BtnSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    BtnSave->setToolTip(QStringLiteral("Zapisz..."));
    BtnEdit = Add(new QToolButton(Panel1), QStringLiteral("BtnEdit"), QStringLiteral("TSpeedButton"));
    BtnEdit->setAutoRaise(true);
    BtnEdit->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    BtnEdit->setToolTip(QStringLiteral("Otwiera systemowy edytor tekstowy..."));
    BtnOK = Add(new QPushButton(QStringLiteral("OK"), Panel1), QStringLiteral("BtnOK"), QStringLiteral("TBitBtn"));
    BtnOK->setToolTip(QStringLiteral("Zamyka to okno"));
    BtnOK->setDefault(true);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnEdit);
    buttons->addStretch();
    buttons->addWidget(BtnOK);

    connect(BtnSave, &QToolButton::clicked, this, &TtxtreportF::BtnSaveClick);
    connect(BtnEdit, &QToolButton::clicked, this, &TtxtreportF::BtnEditClick);
    connect(BtnOK, &QPushButton::clicked, this, &TtxtreportF::BtnOKClick);
}

void TtxtreportF::SetReportText(const QString& text)
{
    // Markup in a report is shown as typed, and both the old text and the undo history are
    // dropped.
    Memo1->setPlainText(text);
}

void TtxtreportF::SetWordWrap(bool on)
{
    Memo1->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

QString TtxtreportF::EditFileName()
{
    const QString program = FileNameNoExt(QCoreApplication::applicationFilePath());
    // The folder is joined without a separator, so PrivateTempDir has to end in one. The name is
    // fixed per program and language: with program cad and the word Raport it ends in
    // cad-raport.txt, and the next report goes to the same file.
    return os::PrivateTempDir() + program + QLatin1Char('-')
           + TranslateMsg(QStringLiteral("msgReport"), QStringLiteral("Raport")).toLower() + QStringLiteral(".txt");
}

void TtxtreportF::BtnSaveClick()
{
    // This window stays on top and could cover the dialog, so it is hidden until the dialog is
    // done.
    hide();
    ui::DialogRequest request;
    request.defaultExt = QStringLiteral("txt");
    request.filter = TranslateMsg(QStringLiteral("msgTextFiles"), QStringLiteral("pliki tekstowe"))
                     + QStringLiteral(" (*.txt)|*.txt|")
                     + TranslateMsg(QStringLiteral("msgAllFiles"), QStringLiteral("wszystkie pliki"))
                     + QStringLiteral("|*.*");
    request.overwritePrompt = true;
    const QString file = ui::SaveFileDialog(request);
    // An empty name means the dialog was cancelled. A failed save is reported, and the window
    // comes back with its text either way.
    if (!file.isEmpty()) {
        try {
            SaveTextFile(file, Memo1->toPlainText());
        } catch (const std::exception& e) {
            ui::MessageDlg(QString::fromUtf8(e.what()), ui::MsgDlgType::Error, ui::mbOK);
        }
    }
    show();
}

void TtxtreportF::BtnEditClick()
{
    QString file;
    try {
        file = EditFileName();
        // Written before closing, so a failure leaves the window and its text in place.
        SaveTextFile(file, Memo1->toPlainText());
    } catch (const std::exception& e) {
        ui::MessageDlg(QString::fromUtf8(e.what()), ui::MsgDlgType::Error, ui::mbOK);
        return;
    }
    close();
    // An empty OpenDocument is allowed: the file is written and nothing is opened.
    if (OpenDocument)
        OpenDocument(file, QFileInfo(file).absolutePath());
}

void TtxtreportF::BtnOKClick()
{
    // Nothing is asked here, so text that was not saved goes with the window.
    close();
}
