/*
 * Serves both the message box and the input query with one fixed-size form whose controls are
 * shown or hidden by mode. The public functions go through RunForm, which creates a fresh form for
 * each call, describes it in a DialogRequest and shows it modally. The form's rslt flag, set by
 * either OK button, decides whether the edited text is passed back.
 */
#include "core/widgets/VtDialogs.h"

#include "core/widgets/VtLang.h"
#include "platform/ui/DialogService.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TVtInputQueryFrm::TVtInputQueryFrm()
    : ui::Form(nullptr, QStringLiteral("VtInputQueryFrm"), QStringLiteral("TVtInputQueryFrm"))
{
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(358, 94);
    Label1 = Add(new QLabel(this), QStringLiteral("Label1"), QStringLiteral("TLabel"));
    Label1->setGeometry(15, 6, 329, 49);
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText); // no accelerator or markup interpretation
    Edit1 = Add(new QLineEdit(this), QStringLiteral("Edit1"), QStringLiteral("TEdit"));
    // The edit covers the lower part of the label, which spans 6 to 55, while the edit spans 34 to
    // 55. A query therefore has room for a short prompt only; a message hides the edit and gets
    // the full label height.
    Edit1->setGeometry(15, 34, 329, 21);
    BitBtn1 = Add(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
    BitBtn1->setGeometry(95, 62, 80, 25);
    BitBtn1->setDefault(true);
    BitBtn2 = Add(new QPushButton(QStringLiteral("Anuluj"), this), QStringLiteral("BitBtn2"), QStringLiteral("TBitBtn"));
    BitBtn2->setGeometry(183, 62, 80, 25);
    BitBtn3 = Add(new QPushButton(this), QStringLiteral("BitBtn3"), QStringLiteral("TBitBtn"));
    // This OK button is for messages and sits in the middle: 139 + 40 = 179, half of the width
    // 358.
    BitBtn3->setGeometry(139, 62, 80, 25);
    BitBtn3->hide();
    for (QPushButton* ok : {BitBtn1, BitBtn3}) {
        ui::SetModalResult(ok, ui::mrOk);
        connect(ok, &QPushButton::clicked, this, [this] { rslt = true; });
    }
    ui::SetModalResult(BitBtn2, ui::mrCancel);
}

void TVtInputQueryFrm::showEvent(QShowEvent* event)
{
    // Each showing starts as not confirmed, so an earlier OK cannot count for a later run.
    rslt = false;
    ui::Form::showEvent(event);
}

namespace {

enum class Mode { Message, Query };

// Runs the form as message box or query; answers whether OK was pressed and the edit's text.
bool RunForm(Mode mode, const QString& caption, const QString& text, QString& value)
{
    TVtInputQueryFrm form;
    form.BitBtn1->setText(TranslateMsg(QStringLiteral("msgOK"), QStringLiteral("OK")));
    form.BitBtn2->setText(TranslateMsg(QStringLiteral("msgCancel"), QStringLiteral("Anuluj")));
    form.BitBtn3->setText(TranslateMsg(QStringLiteral("msgOK"), QStringLiteral("OK")));
    form.setWindowTitle(caption);
    form.Label1->setText(text);

    ui::DialogRequest request;
    request.caption = caption;
    request.text = text;
    if (mode == Mode::Message) {
        form.Edit1->hide();
        form.BitBtn1->hide();
        form.BitBtn2->hide();
        form.BitBtn3->show();
        form.BitBtn3->setDefault(true);
        request.kind = ui::DialogKind::Message;
        request.buttons = ui::mbOK;
    } else {
        form.Edit1->setText(value);
        request.kind = ui::DialogKind::Input;
        request.buttons = ui::mbOK | ui::mbCancel;
        request.value = value;
        // The callback holds a reference to the local form, so it may be called only while
        // ShowModal is running.
        request.setValue = [&form](const QString& v) { form.Edit1->setText(v); };
    }
    ui::ShowModal(form, request);
    // On anything but OK the value is left untouched; both query functions rely on this.
    if (!form.Result())
        return false;
    value = form.Edit1->text();
    return true;
}

} // namespace

void ShowMessageDialog(const QString& caption, const QString& message)
{
    QString unused;
    RunForm(Mode::Message, caption, message, unused);
}

bool InputQueryDialog(const QString& caption, const QString& prompt, QString& value)
{
    QString edited = value;
    if (!RunForm(Mode::Query, caption, prompt, edited))
        return false;
    value = edited;
    return true;
}

QString InputQueryText(const QString& caption, const QString& prompt, const QString& initialText)
{
    QString value = initialText;
    // A cancelled query and a confirmed empty text look the same here; a caller that must tell
    // them apart needs InputQueryDialog.
    return RunForm(Mode::Query, caption, prompt, value) ? value : QString();
}
